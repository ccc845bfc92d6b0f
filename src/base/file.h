// Reading a file whole, with errors worded as users of Unix tools expect: the operation that
// failed, the path as given, ": " and the system's reason in lower case, for example
// "open .env: no such file or directory" or "read .env: is a directory".
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace oci {

// The system's reason for `errnum`, first letter in lower case ("permission denied").
std::string systemReason(int errnum);

// "<operation> <path>: <reason>".
Error systemError(std::string_view operation, std::string_view path, int errnum);

// The file's bytes. Errors: "open <path>: …" when it cannot be opened, "read <path>: …" when it
// cannot be read (a folder, for one).
Result<std::string> readWholeFile(const std::string& path);

}  // namespace oci
