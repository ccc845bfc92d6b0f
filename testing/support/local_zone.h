// Sets the process's local time zone (TZ) for the life of one object and puts the old one back,
// for tests of texts that show local time. POSIX zone strings ("XST-3", "CET-1CEST,…") need
// no time-zone database.
#pragma once

#include <stdlib.h>

#include <ctime>
#include <optional>
#include <string>

namespace oci::testing {

class LocalZone {
 public:
  explicit LocalZone(const char* tz) {
    if (const char* old = getenv("TZ")) saved_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~LocalZone() {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  LocalZone(const LocalZone&) = delete;
  LocalZone& operator=(const LocalZone&) = delete;

 private:
  std::optional<std::string> saved_;
};

}  // namespace oci::testing
