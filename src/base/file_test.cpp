#include "base/file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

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

}  // namespace
}  // namespace oci
