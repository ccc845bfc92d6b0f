// What the fuzz targets share: the input as text and cut into sections, cloud answers written
// as small text files, a check that stops the run on a broken invariant, and the faked services
// that clients are driven through (the answer is the fuzz input, sent by the scripted transport).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/service_client.h"
#include "http/http.h"
#include "support/fake_credentials.h"
#include "support/fake_services.h"

namespace oci::fuzz {

inline std::string_view asText(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// `text` cut at every line that is "%%" alone: "a\n%%\nb" gives "a" and "b". Never empty.
std::vector<std::string_view> sections(std::string_view text);

// An answer written as a file. Either a body alone (status 200, no headers), or a head first:
//
//   500
//   Date: Tue, 14 May 2024 09:05:00 GMT
//   opc-request-id: 6e1f
//
//   {"code": "InternalError", "message": "Out of host capacity."}
//
// a status line of three digits, "Name: value" header lines, an empty line, then the body.
HttpResponse answerOf(std::string_view text);

// Queues one answer per section of `text` on `transport`.
void scriptAnswers(testing::ScriptedTransport& transport, std::string_view text);

// Ends the run with `what` on standard error when `holds` is false, so libFuzzer keeps the input
// as a crash.
void check(bool holds, const char* what);

// The faked services with credentials that sign with a small RSA key (fast to sign with; the
// service never sees it).
struct FakeCloud : testing::FakeServices {
  FakeCloud();
  // A client of `service`; ends the run if it cannot be built (nothing fuzzed goes into it).
  std::unique_ptr<ServiceClient> client(Service service);

  testing::FakeCredentials credentials;
};

// The same small RSA key for every run of a target.
const PrivateKey& smallKey();

}  // namespace oci::fuzz
