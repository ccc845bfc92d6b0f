// Table-driven checks of parseEnvironmentFile, shared by the env_file tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/quote.h"
#include "settings/env_file.h"

namespace oci::env_file_test {

// File text → the assignments, or the error text when `error` is not empty.
struct Case {
  std::string_view name;
  std::string data;
  EnvironmentAssignments want;
  std::string error;
};

inline void expectParse(const Case& c) {
  const auto got = parseEnvironmentFile(c.data);
  if (c.error.empty()) {
    if (!got) {
      ADD_FAILURE() << c.name << ": unexpected error " << got.error().message();
      return;
    }
    EXPECT_EQ(*got, c.want) << c.name << ": " << quote(c.data);
  } else {
    if (got) {
      ADD_FAILURE() << c.name << ": expected error " << c.error;
      return;
    }
    EXPECT_EQ(got.error().message(), c.error) << c.name << ": " << quote(c.data);
  }
}

// The message for an offending character; both arguments already %q-quoted.
inline std::string unexpected(std::string_view character, std::string_view near) {
  return "unexpected character " + std::string(character) + " in variable name near " +
         std::string(near);
}

// The message for an offending character on a line without "=", which shows none of its text.
inline std::string noEquals(int line) {
  return "unexpected character in variable name on line " + std::to_string(line) +
         ", which has no \"=\"";
}

// The message for a NUL byte in a value; `key` already %q-quoted.
inline std::string nulInValue(std::string_view key, int line) {
  return R"(unexpected character "\x00" in value of )" + std::string(key) + " on line " +
         std::to_string(line);
}

inline const std::string kUnterminated = "unterminated quoted value";
inline const std::string kZeroLength = "zero length string";
inline const std::string kReplacement = "\xef\xbf\xbd";  // U+FFFD

}  // namespace oci::env_file_test
