#include "oci/client_info.h"

#ifndef OCIL_VERSION
#error "OCIL_VERSION must be defined by the build (the project's version)"
#endif

#define OCIL_STRINGIFY_(x) #x
#define OCIL_STRINGIFY(x) OCIL_STRINGIFY_(x)
#define OCIL_TRIPLE(a, b, c) OCIL_STRINGIFY(a) "." OCIL_STRINGIFY(b) "." OCIL_STRINGIFY(c)

namespace oci {
namespace {

#if defined(__linux__)
constexpr std::string_view kOperatingSystem = "linux";
#else
constexpr std::string_view kOperatingSystem = "unknown";
#endif

// The names `uname -m` prints, which Linux users know their machines by.
#if defined(__x86_64__)
constexpr std::string_view kArchitecture = "x86_64";
#elif defined(__aarch64__)
constexpr std::string_view kArchitecture = "aarch64";
#elif defined(__arm__)
constexpr std::string_view kArchitecture = "arm";
#elif defined(__i386__)
constexpr std::string_view kArchitecture = "i686";
#elif defined(__powerpc64__) && defined(__LITTLE_ENDIAN__)
constexpr std::string_view kArchitecture = "ppc64le";
#elif defined(__s390x__)
constexpr std::string_view kArchitecture = "s390x";
#elif defined(__riscv) && __riscv_xlen == 64
constexpr std::string_view kArchitecture = "riscv64";
#else
constexpr std::string_view kArchitecture = "unknown";
#endif

// Clang defines __GNUC__ as well, so it is asked first.
#if defined(__clang__)
constexpr std::string_view kRuntime =
    "clang/" OCIL_TRIPLE(__clang_major__, __clang_minor__, __clang_patchlevel__);
#elif defined(__GNUC__)
constexpr std::string_view kRuntime =
    "gcc/" OCIL_TRIPLE(__GNUC__, __GNUC_MINOR__, __GNUC_PATCHLEVEL__);
#else
constexpr std::string_view kRuntime = "unknown";
#endif

}  // namespace

std::string_view clientVersion() {
  return OCIL_VERSION;
}

std::string clientInfo() {
  std::string info(kProductToken);
  info += '/';
  info += clientVersion();
  return info;
}

std::string userAgent(const Environment& environment) {
  std::string agent = clientInfo();
  agent += " (";
  agent += kOperatingSystem;
  agent += '/';
  agent += kArchitecture;
  agent += "; ";
  agent += kRuntime;
  agent += ')';
  if (const auto extra = environment.get(kAppendUserAgentVariable); extra && !extra->empty()) {
    agent += ' ';
    agent += *extra;
  }
  return agent;
}

}  // namespace oci
