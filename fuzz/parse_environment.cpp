// Filling the settings record from the environment: the input's lines are the values of the
// settings' variables in field-table order (line 1 OCI_REGION, line 2 OCI_USER_ID, …), then
// the record is validated as loadConfig does.
#include "settings/parse_environment.h"

#include <cstdint>
#include <string>

#include "settings/config.h"
#include "support.h"
#include "support/fake_environment.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace oci;
  std::string_view text = fuzz::asText(data, size);
  testing::FakeEnvironment environment;
  for (const Field<Config>& field : configFields()) {
    if (text.empty()) break;
    const size_t end = text.find('\n');
    environment.set(field.key, text.substr(0, end));  // a value with a NUL is refused, as by setenv
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  Config config;
  const Status filled = parseEnvironment(config, configFields(), environment);
  if (!filled) {
    fuzz::check(filled.error().message().starts_with("env: parse error on field \""),
                "the combined error names a field");
    return 0;
  }
  fuzz::check(config.MaxInstances >= INT32_MIN && config.MaxInstances <= INT32_MAX,
              "a 32-bit setting fits 32 bits");
  fuzz::check(config.NTFYPriority >= INT32_MIN && config.NTFYPriority <= INT32_MAX,
              "a 32-bit setting fits 32 bits");
  (void)config.validate();
  return 0;
}
