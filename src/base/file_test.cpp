#include "base/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "support/temp_dir.h"

namespace oci {
namespace {

TEST(ReadWholeFile, ReadsBytesAndWordsFailuresByOperation) {
  char folder[] = "/tmp/ocil-file-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/data";
  const std::string bytes("a\0b\r\n\xff", 6);
  std::ofstream(path, std::ios::binary) << bytes;

  const auto read = readWholeFile(path, kMebibyte);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, bytes);

  const auto missing = readWholeFile(std::string(folder) + "/none", kMebibyte);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(),
            "open " + std::string(folder) + "/none: no such file or directory");

  const auto directory = readWholeFile(folder, kMebibyte);
  ASSERT_FALSE(directory.has_value());
  EXPECT_EQ(directory.error().message(), "read " + std::string(folder) + ": is a directory");

  const auto empty = readWholeFile("", kMebibyte);
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().message(), "open : no such file or directory");

  unlink(path.c_str());
  rmdir(folder);
}

// A file is read up to its limit and no further: a file of exactly the limit is whole, one byte
// more is an error, and an endless device or a huge sparse file stops at once.
TEST(ReadWholeFile, StopsAtTheLimit) {
  testing::TempDir dir;
  const auto sized = [&dir](std::string_view name, off_t size) {
    const std::string path = dir.write(name, "");
    EXPECT_EQ(truncate(path.c_str(), size), 0) << path;
    return path;
  };
  const off_t limit = static_cast<off_t>(kMebibyte);
  struct Case {
    std::string path;
    size_t limit;
    std::string error;  // empty: read whole
  };
  const Case cases[] = {
      {sized("exact", limit), kMebibyte, ""},
      {sized("one-more", limit + 1), kMebibyte,
       "read " + (dir / "one-more") + ": file is larger than 1 MiB"},
      {sized("huge-sparse", off_t{1} << 40), kMebibyte,
       "read " + (dir / "huge-sparse") + ": file is larger than 1 MiB"},
      {"/dev/zero", kMebibyte, "read /dev/zero: file is larger than 1 MiB"},
      {"/dev/zero", 16 * kMebibyte, "read /dev/zero: file is larger than 16 MiB"},
      {"/dev/null", kMebibyte, ""},
  };
  for (const Case& c : cases) {
    const auto read = readWholeFile(c.path, c.limit);
    if (c.error.empty()) {
      ASSERT_TRUE(read.has_value()) << c.path << ": " << read.error().message();
      struct stat status;
      ASSERT_EQ(stat(c.path.c_str(), &status), 0);
      EXPECT_EQ(read->size(), S_ISREG(status.st_mode) ? static_cast<size_t>(status.st_size) : 0u);
    } else {
      ASSERT_FALSE(read.has_value()) << c.path;
      EXPECT_EQ(read.error().message(), c.error);
    }
  }
}

// A named pipe nobody writes to would hold the attempt for ever at open; a pipe whose writer
// has written and gone, as a shell's <(command) leaves it, is read to its end.
TEST(ReadWholeFile, PipesDoNotWaitForAWriterThatNeverComes) {
  testing::TempDir dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const auto unwritten = readWholeFile(fifo, kMebibyte);
  ASSERT_TRUE(unwritten.has_value()) << unwritten.error().message();
  EXPECT_EQ(*unwritten, "");

  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(write(ends[1], "key", 3), 3);
  close(ends[1]);
  const auto written = readWholeFile("/proc/self/fd/" + std::to_string(ends[0]), kMebibyte);
  close(ends[0]);
  ASSERT_TRUE(written.has_value()) << written.error().message();
  EXPECT_EQ(*written, "key");
}

// The writing end of a named pipe, played by a thread of the test: it opens the pipe before the
// reader does (read and write, which does not wait for a reader), then does `behave` with that
// descriptor until told to stop, and closes it unless `behave` did.
class PipeWriter {
 public:
  PipeWriter(const std::string& fifo, std::function<void(int&, const std::atomic<bool>&)> behave)
      : fd_(open(fifo.c_str(), O_RDWR | O_CLOEXEC)) {
    EXPECT_GE(fd_, 0) << fifo;
    thread_ = std::thread([this, behave = std::move(behave)] {
      behave(fd_, stop_);
      if (fd_ >= 0) close(fd_);
    });
  }
  ~PipeWriter() {
    stop_ = true;
    thread_.join();
  }

 private:
  int fd_;
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

// Whatever a pipe's writer does, the read ends within its bound: with the bytes when the writer
// finishes, with an error naming the file when it does not. Every writer gives up after some
// seconds, so that a read that waits past its bound fails the test instead of holding it.
TEST(ReadWholeFile, EndsWithinItsBoundWhateverTheWriterDoes) {
  using namespace std::chrono_literals;
  testing::TempDir dir;
  const std::string fifo = dir / "fifo";
  const std::string noEnd =
      "read " + fifo + ": no end after 500 ms (a pipe or device that does not end)";
  const auto silent = [](int& fd, const std::atomic<bool>& stop) {
    EXPECT_EQ(write(fd, "KEY=", 4), 4);
    for (int i = 0; i < 2000 && !stop; ++i) std::this_thread::sleep_for(5ms);
  };
  // A byte every 10 ms, for far longer than the bound, then the end: a read that waited only
  // for silence would return these bytes instead of failing.
  const auto trickling = [](int& fd, const std::atomic<bool>& stop) {
    for (int i = 0; i < 400 && !stop; ++i) {
      EXPECT_EQ(write(fd, "x", 1), 1);
      std::this_thread::sleep_for(10ms);
    }
  };
  // Writes it all, then keeps its end open until the reader has opened its own, and closes it.
  const auto whole = [fifo](int& fd, const std::atomic<bool>& stop) {
    EXPECT_EQ(write(fd, "KEY=value\n", 10), 10);
    const int writer = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    close(fd);  // the test's own reading end: now only the reader under test reads
    fd = -1;
    for (int probe = -1; probe < 0 && !stop;) {
      // Opening for writing without waiting succeeds once the pipe has a reader.
      probe = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (probe >= 0) close(probe);
      std::this_thread::sleep_for(1ms);
    }
    close(writer);
  };
  struct Case {
    std::string name;
    std::string path;
    std::function<void(int&, const std::atomic<bool>&)> writer;  // none: no writer at all
    std::string bytes;
    std::string error;  // empty: read as `bytes`
  };
  const Case cases[] = {
      {"silent writer", fifo, silent, "", noEnd},
      {"trickling writer", fifo, trickling, "", noEnd},
      {"writer that writes it whole and closes", fifo, whole, "KEY=value\n", ""},
      {"no writer", fifo, nullptr, "", ""},
      {"regular file", dir.write("regular", "KEY=value\n"), nullptr, "KEY=value\n", ""},
      {"endless device", "/dev/zero", nullptr, "", "read /dev/zero: file is larger than 1 MiB"},
  };
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<PipeWriter> writer;
    if (c.writer) writer.emplace(c.path, c.writer);
    const auto read = readWholeFile(c.path, kMebibyte, 500ms);
    if (c.error.empty()) {
      ASSERT_TRUE(read.has_value()) << read.error().message();
      EXPECT_EQ(*read, c.bytes);
    } else {
      ASSERT_FALSE(read.has_value()) << *read;
      EXPECT_EQ(read.error().message(), c.error);
    }
  }
}

}  // namespace
}  // namespace oci
