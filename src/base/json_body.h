// Reading the JSON bodies of the service's answers, with the parser's reasons worded for
// users (without nlohmann's "[json.exception…]" tags).
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "base/error.h"

namespace oci {

// Why `body` is not JSON, as the parser says it; empty when it is JSON.
std::string jsonSyntaxError(const std::string& body);

// The parsed body, or the parser's reason.
Result<nlohmann::json> parseJsonBody(const std::string& body);

// The same for a body that carries a secret (a security token): the reason keeps the parser's
// position and complaint but never the text it last read, which nlohmann quotes as
// "; last read: '…'" and which may be the secret itself.
Result<nlohmann::json> parseSecretJsonBody(const std::string& body);

}  // namespace oci
