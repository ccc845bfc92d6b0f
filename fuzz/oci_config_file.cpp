// The OCI configuration file: the input is the file, read for the DEFAULT profile and for
// another, as the credential chain reads OCI_CONFIG_FILE with OCI_CLI_PROFILE or without.
#include "credentials/oci_config_file.h"

#include <cstdint>
#include <string_view>

#include "base/ascii.h"
#include "support.h"

namespace {

void read(std::string_view text, std::string_view profile) {
  using oci::fuzz::check;
  const auto read = oci::readOciProfile(text, profile);
  if (!read) {
    const std::string& message = read.error().message();
    check(message.starts_with("line ") || message.starts_with("no ["), "an error says where");
    return;
  }
  for (const auto& [key, value] : read->values) {
    check(!key.empty() && oci::asciiLower(key) == key, "keys are held in lower case");
    check(read->get(key).has_value() == !value.empty(), "an empty value reads as absent");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = oci::fuzz::asText(data, size);
  read(text, oci::kDefaultProfile);
  read(text, "ADMIN");
  return 0;
}
