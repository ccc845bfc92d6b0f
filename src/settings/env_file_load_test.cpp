// loadEnvironmentFile: the file on disk applied to an environment.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include "settings/env_file.h"
#include "support/fake_environment.h"

namespace oci {
namespace {

using namespace std::literals;
using testing::FakeEnvironment;

// Writes small files to a fresh directory under /tmp, runs loadEnvironmentFile on them and
// compares the error text or the resulting variables with literals. TempFolder owns that directory
// and unlinks whatever its write() created before removing it, so entries a test makes by other
// means must be removed by that test. Comparing the whole variables map of a FakeEnvironment also
// catches a variable that should not have been set. Two tests change state shared by the process,
// the working directory and the real environment, and undo it as their last steps.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp replaces the six X in place, so the template must be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/ocil-env-XXXXXX";
    if (mkdtemp(name) == nullptr) ADD_FAILURE() << "mkdtemp";
    path_ = name;
  }
  // rmdir removes only an empty directory, so the files go first. A name written twice is listed
  // twice; its second unlink just fails.
  ~TempFolder() {
    for (const auto& file : files_) unlink(file.c_str());
    rmdir(path_.c_str());
  }
  const std::string& path() const { return path_; }
  // Writing a name again truncates the old file, which lets a test change a file between loads.
  // The temporary stream closes at the end of its statement, so the data is on disk before the
  // path is returned. A string_view is written by its length, NUL bytes included.
  std::string write(std::string_view name, std::string_view data) {
    std::string file = path_ + "/" + std::string(name);
    std::ofstream(file, std::ios::binary) << data;
    files_.push_back(file);
    return file;
  }

 private:
  std::string path_;
  std::vector<std::string> files_;
};

TEST(LoadEnvironmentFile, SetsOnlyWhatTheEnvironmentLacks) {
  TempFolder folder;
  const std::string file = folder.write(".env",
                                        "OCI_REGION=eu-frankfurt-1\n"
                                        "OCI_SHAPE=VM.Standard.A1.Flex\n"
                                        "NTFY_TOPIC=from-file\n"
                                        "OTHER=${OCI_REGION}/x\n");
  FakeEnvironment environment{{"OCI_SHAPE", ""}, {"NTFY_TOPIC", "kept"}, {"UNRELATED", "u"}};
  ASSERT_TRUE(loadEnvironmentFile(file, environment).has_value());
  EXPECT_EQ(environment.variables, (std::map<std::string, std::string>{
                                       {"OCI_REGION", "eu-frankfurt-1"},
                                       {"OCI_SHAPE", ""},
                                       {"NTFY_TOPIC", "kept"},
                                       {"OTHER", "eu-frankfurt-1/x"},
                                       {"UNRELATED", "u"},
                                   }));

  // A second load changes nothing, even when the file changed.
  folder.write(".env", "OCI_REGION=us-ashburn-1\nNEW=1\n");
  ASSERT_TRUE(loadEnvironmentFile(file, environment).has_value());
  EXPECT_EQ(environment.variables.at("OCI_REGION"), "eu-frankfurt-1");
  EXPECT_EQ(environment.variables.at("NEW"), "1");
  // Five variables after the first load plus NEW; OCI_REGION was already held, so its new value is
  // ignored.
  EXPECT_EQ(environment.variables.size(), 6u);
}

TEST(LoadEnvironmentFile, ExpansionIgnoresTheEnvironment) {
  TempFolder folder;
  // The brackets make an empty expansion visible: A is set in the environment but not in the file,
  // so "[$A]" becomes "[]".
  const std::string file = folder.write(".env", "B=[$A]\n");
  FakeEnvironment environment{{"A", "from-environment"}};
  ASSERT_TRUE(loadEnvironmentFile(file, environment).has_value());
  EXPECT_EQ(environment.variables.at("B"), "[]");
}

TEST(LoadEnvironmentFile, RefusedVariablesAreSkippedSilently) {
  TempFolder folder;
  const std::string file = folder.write(".env", "A=1\nNUL=\"a\\0\"\nB=2\nLAST"s);
  FakeEnvironment environment;
  ASSERT_TRUE(loadEnvironmentFile(file, environment).has_value());
  // "\0" in double quotes is the text "0"; the empty key is refused.
  EXPECT_EQ(environment.variables,
            (std::map<std::string, std::string>{{"A", "1"}, {"NUL", "a0"}, {"B", "2"}}));
}

TEST(LoadEnvironmentFile, SyntaxErrorSetsNothing) {
  TempFolder folder;
  // These files open with a valid A=1, so a loader that applied assignments while still parsing
  // would leave A behind. The NUL row needs the sv suffix, because a plain literal would end at
  // its "\0".
  const std::pair<std::string_view, std::string_view> files[] = {
      {"A=1\nB=2\nNTFY-TOPIC=x\n", R"(unexpected character "-" in variable name near "NTFY-")"},
      {"A=1\nB=\"2\n", "unterminated quoted value"},
      {"A=1\nexport ", "zero length string"},
      {"A=1\nOCI_OCPUS=4\0junk\n"sv,
       R"(unexpected character "\x00" in value of "OCI_OCPUS" on line 2)"},
      {"A=1\nNTFY_TOKEN=\ntk_AbC123\n",
       R"(unexpected character in variable name on line 3, which has no "=")"},
  };
  for (const auto& [data, error] : files) {
    const std::string file = folder.write(".env", data);
    FakeEnvironment environment{{"KEEP", "k"}};
    const Status status = loadEnvironmentFile(file, environment);
    ASSERT_FALSE(status.has_value()) << data;
    EXPECT_EQ(status.error().message(), error);
    EXPECT_EQ(environment.variables, (std::map<std::string, std::string>{{"KEEP", "k"}}));
  }
}

// The name as loadConfig passes it, relative to the working directory.
TEST(LoadEnvironmentFile, FileErrorsNameTheOperation) {
  TempFolder folder;
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(folder.path().c_str()), 0);

  FakeEnvironment environment{{"OCI_REGION", "r"}};
  Status status = loadEnvironmentFile(".env", environment);
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().message(), "open .env: no such file or directory");

  // A directory can be opened for reading and fails only at the read, hence "read" in the message
  // and not "open".
  ASSERT_EQ(mkdir(".env", 0700), 0);
  status = loadEnvironmentFile(".env", environment);
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().message(), "read .env: is a directory");
  // Made by mkdir and not by write(), so TempFolder would not remove it, and the symlink below
  // needs the name.
  rmdir(".env");

  // /dev/zero has no end, so the limit has to hold while reading; a size asked for beforehand
  // would not reveal it.
  ASSERT_EQ(symlink("/dev/zero", ".env"), 0);
  status = loadEnvironmentFile(".env", environment);
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().message(), "read .env: file is larger than 1 MiB");
  unlink(".env");

  EXPECT_EQ(chdir(previous), 0);
  EXPECT_EQ(environment.variables, (std::map<std::string, std::string>{{"OCI_REGION", "r"}}));
}

TEST(LoadEnvironmentFile, WorksOnTheProcessEnvironment) {
  TempFolder folder;
  const std::string file =
      folder.write(".env", "OCIL_ENV_FILE_TEST_NEW=n\nOCIL_ENV_FILE_TEST_SET=f\n");
  // Set to "" and not unset, so the load must tell a variable that is held but empty from one that
  // is missing.
  ASSERT_EQ(setenv("OCIL_ENV_FILE_TEST_SET", "", 1), 0);
  SystemEnvironment environment;
  ASSERT_TRUE(loadEnvironmentFile(file, environment).has_value());
  EXPECT_EQ(environment.get("OCIL_ENV_FILE_TEST_NEW"), "n");
  EXPECT_EQ(environment.get("OCIL_ENV_FILE_TEST_SET"), "");
  unsetenv("OCIL_ENV_FILE_TEST_NEW");
  unsetenv("OCIL_ENV_FILE_TEST_SET");
}

}  // namespace
}  // namespace oci
