// An error answer (status 400 to 599, headers and body; answerOf in support.h) read into an
// ApiError by makeApiError, as every call does for such statuses.
#include "oci/api_error.h"

#include <cstdint>

#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace oci;
  HttpResponse response = fuzz::answerOf(fuzz::asText(data, size));
  if (!isErrorStatus(response.statusCode)) response.statusCode = 500;
  const ApiError error = makeApiError(
      response,
      ApiErrorContext{"Compute", "LaunchInstance",
                      "POST https://iaas.eu-frankfurt-1.oraclecloud.com/20160918/instances",
                      "oci-launcher/0.1.0",
                      "https://docs.oracle.com/iaas/api/#/en/iaas/20160918/Instance/"
                      "LaunchInstance",
                      std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000))});
  fuzz::check(error.statusCode == response.statusCode, "the status is kept");
  const std::string text = error.text();
  fuzz::check(text.starts_with("Error returned by Compute Service. Http Status Code: "),
              "the text starts with the first line");
  fuzz::check(text.find("Client Version: oci-launcher/0.1.0\n") != std::string::npos,
              "the text holds every line");
  return 0;
}
