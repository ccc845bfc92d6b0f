// The real binaries with a named pipe whose writer holds it open and never finishes in place of
// each file they read: the settings, the key, the OCI configuration file and the trust anchors.
// Each program ends, naming the file, where it used to wait for ever. Both run under
// libfaketime, so the product's bound passes quickly in real time while they see it in full.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "support/end_to_end_home.h"

namespace oci {
namespace {

// A named pipe at `path` whose writer is this test, through a descriptor opened for reading
// and writing (which does not wait for a reader): what is written to the pipe stays there, and
// its end never comes while the pipe lives.
class HeldPipe {
 public:
  explicit HeldPipe(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    unlink(path.c_str());
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
    fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_GE(fd_, 0) << path;
  }
  ~HeldPipe() { close(fd_); }
  HeldPipe(const HeldPipe&) = delete;
  HeldPipe& operator=(const HeldPipe&) = delete;

 private:
  int fd_ = -1;
};

TEST(UnendingFilesEndToEnd, EachProgramEndsNamingTheFile) {
  struct Case {
    std::string file;
    // Puts the pipe's path where the program looks for the file; returns it as the program
    // names it.
    std::function<std::string(testing::EndToEndHome&, std::string& pipe)> arrange;
  };
  const Case cases[] = {
      // The settings reach the pipe as the fixture writes them, and still no end comes.
      {"settings",
       [](testing::EndToEndHome& home, std::string& pipe) {
         pipe = home.dir / ".env";
         return std::string(".env");
       }},
      {"key file",
       [](testing::EndToEndHome& home, std::string& pipe) {
         pipe = home.dir / "key.pem";
         return std::string("key.pem");
       }},
      // Without a tenancy in the settings the configuration file is asked; the debug switch
      // makes the launcher say why it gave no answer.
      {"OCI configuration file",
       [](testing::EndToEndHome& home, std::string& pipe) {
         home.settings.erase("OCI_TENANCY_ID");
         home.environment["OCI_LAUNCHER_DEBUG"] = "1";
         pipe = home.configFilePath();
         return pipe;
       }},
      {"trust anchors",
       [](testing::EndToEndHome& home, std::string& pipe) {
         pipe = home.dir / "certs.pem";
         home.environment["OCI_DEFAULT_CERTS_PATH"] = pipe;
         return pipe;
       }},
  };
  for (const bool check : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE((check ? "oci-launcher-check, " : "oci-launcher, ") + c.file);
      testing::EndToEndHome home;
      if (check) home.options.binary = testing::checkBinary();
      home.options.captureStandardOutput = true;  // the check reports there
      // Only so that a program that waits for ever fails the test instead of holding it.
      home.options.limit = std::chrono::seconds(30);
      std::string pipePath;
      const std::string named = c.arrange(home, pipePath);
      const HeldPipe pipe(pipePath);
      const testing::BinaryRun run = home.run();
      EXPECT_NE(run.exitStatus, -1) << "killed at the time-out:\n" << run.standardError;
      EXPECT_NE(run.standardError.find("read " + named +
                                       ": no end after 5 s (a pipe or device that does not end)"),
                std::string::npos)
          << run.standardError;
    }
  }
}

}  // namespace
}  // namespace oci
