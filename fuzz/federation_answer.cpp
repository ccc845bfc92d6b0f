// The federation service's answer (a body, or a head and a body; answerOf in support.h) to the
// x509 request, read by the real federate: its "token" must be a JSON web token with an expiry.
#include <cstdint>

#include "credentials/federation.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace oci;
  fuzz::FakeCloud cloud;
  fuzz::scriptAnswers(cloud.transport, fuzz::asText(data, size));
  const FederationRequest request{"iad",
                                  "ocid1.tenancy.oc1..aaaaaaaafuzz",
                                  "leaf DER",
                                  fuzz::smallKey(),
                                  "intermediate DER",
                                  "session public DER"};
  const auto token = federate(request, cloud.services);
  fuzz::check(cloud.transport.requests.size() == 1, "federation asks once");
  if (token) {
    fuzz::check(!token->text.empty(), "a token is kept as given");
  } else {
    fuzz::check(!token.error().message().empty(), "an error says why");
  }
  return 0;
}
