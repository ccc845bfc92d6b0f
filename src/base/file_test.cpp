#include "base/file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>

namespace oci {
namespace {

TEST(ReadWholeFile, ReadsBytesAndWordsFailuresByOperation) {
  char folder[] = "/tmp/ocil-file-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/data";
  const std::string bytes("a\0b\r\n\xff", 6);
  std::ofstream(path, std::ios::binary) << bytes;

  const auto read = readWholeFile(path);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, bytes);

  const auto missing = readWholeFile(std::string(folder) + "/none");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(),
            "open " + std::string(folder) + "/none: no such file or directory");

  const auto directory = readWholeFile(folder);
  ASSERT_FALSE(directory.has_value());
  EXPECT_EQ(directory.error().message(), "read " + std::string(folder) + ": is a directory");

  const auto empty = readWholeFile("");
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().message(), "open : no such file or directory");

  unlink(path.c_str());
  rmdir(folder);
}

}  // namespace
}  // namespace oci
