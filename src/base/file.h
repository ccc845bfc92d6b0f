// Reading a file whole, with errors worded as users of Unix tools expect: the operation that
// failed, the path as given, ": " and the system's reason in lower case, for example
// "open .env: no such file or directory" or "read .env: is a directory".
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"

namespace oci {

// Most bytes read from a file of each kind. A path that names the wrong thing (/dev/zero, a disk
// image, a log that keeps growing) must fail at once, at every attempt, instead of filling
// memory; each limit is far above any real file of its kind, so no real file comes near it.
// A file over its limit is an error, never cut short.
//
//   kKeyFileLimit         PEM private keys: an RSA key of 16384 bits is 12.7 KB.
//   kTokenFileLimit       delegation token files: a JSON web token of a few KB.
//   kSettingsFileLimit    .env: the example with every setting and its comments is 8 KB.
//   kConfigFileLimit      OCI configuration files: a few hundred bytes per profile.
//   kRegionMetadataLimit  ~/.oci/regions-config.json: about 150 bytes per region.
//   kTrustAnchorsLimit    OCI_DEFAULT_CERTS_PATH: Debian's whole CA bundle is about 220 KB, and
//                         a company's bundle may add its own chain to a copy of it.
inline constexpr size_t kMebibyte = size_t{1} << 20;
inline constexpr size_t kKeyFileLimit = kMebibyte;
inline constexpr size_t kTokenFileLimit = kMebibyte;
inline constexpr size_t kSettingsFileLimit = kMebibyte;
inline constexpr size_t kConfigFileLimit = kMebibyte;
inline constexpr size_t kRegionMetadataLimit = kMebibyte;
inline constexpr size_t kTrustAnchorsLimit = 16 * kMebibyte;

// The system's reason for `errnum`, first letter in lower case ("permission denied").
std::string systemReason(int errnum);

// "<operation> <path>: <reason>".
Error systemError(std::string_view operation, std::string_view path, int errnum);

// Longest time a file may take from its open to its end. A named pipe or a terminal whose writer
// holds it open without ever finishing would otherwise hold the program for ever, at every
// attempt; a real file, even a 16 MiB bundle on a slow disk, ends far sooner.
inline constexpr std::chrono::milliseconds kFileReadBound = std::chrono::seconds(5);

// REQUIRES: `limit` is a whole number of MiB, at least 1; `bound` > 0.
// The file's bytes, at most `limit` of them. Errors: "open <path>: …" when it cannot be opened,
// "read <path>: …" when it cannot be read (a folder, for one),
// "read <path>: file is larger than <n> MiB" when it holds more than `limit` bytes, and
// "read <path>: no end after 5 s (a pipe or device that does not end)" when the end has not
// come `bound` after the open (written in ms when not whole seconds), however the bytes trickle
// in. A regular file's size is looked at before reading, so a large one fails without being
// read; anything else (a device such as /dev/zero, a pipe) is read no further than one byte
// past the limit. A named pipe is opened without waiting for a writer: with none, it reads as
// empty; one whose writer writes it whole and closes it (a shell's <(command)) reads whole.
// The wait for bytes is poll(2) on the descriptor, against the steady clock: a Sleeper cannot
// wait for a descriptor, so tests that play slow writers pass a short `bound` instead.
Result<std::string> readWholeFile(const std::string& path, size_t limit,
                                  std::chrono::milliseconds bound = kFileReadBound);

}  // namespace oci
