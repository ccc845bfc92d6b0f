// LaunchInstance's answer: the input is what Compute answers to the launch request (a body, or
// a head and a body; answerOf in support.h), judged by the real createInstance.
#include <cstdint>

#include "cloud/compute.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace oci;
  fuzz::FakeCloud cloud;
  fuzz::scriptAnswers(cloud.transport, fuzz::asText(data, size));
  // Read before the launch, while the answer is still in the script. The front exists for empty
  // input too, because sections returns at least one piece.
  const int status = cloud.transport.script.front()->statusCode;
  const auto client = cloud.client(Service::kCompute);
  Config config;
  config.ImageID = "ocid1.image.oc1.eu-frankfurt-1.aaaaaaaafuzz";
  config.SubnetID = "ocid1.subnet.oc1.eu-frankfurt-1.aaaaaaaafuzz";
  config.Shape = "VM.Standard.A1.Flex";
  config.OCPUS = 4;
  config.MemoryInGbs = 24;
  config.MaxInstances = 1;
  const LaunchOutcome launch =
      createInstance(*client, config, "Uocm:EU-FRANKFURT-1-AD-1", cloud.clock, cloud.random);
  fuzz::check(cloud.transport.requests.size() == 1, "a launch is sent once");
  const CallError* refused = launch ? nullptr : &launch.error();
  // The status sits in an optional on a refusal and in a string on success, so each outcome has
  // its own test.
  fuzz::check(refused ? refused->httpStatus.has_value() : !launch->httpStatus.empty(),
              "the answer's status is kept");
  // A status that is not an error may still end in a refusal, but then apiError has to be empty.
  fuzz::check((refused != nullptr && refused->apiError.has_value()) == isErrorStatus(status),
              "an error status, and only that, gives the service's error");
  if (status >= 200 && status <= 299) {
    fuzz::check(launch.has_value(), "a 2xx answer is success whatever its body");
  }
  // The check above has already ended the run if an error status came without apiError, so
  // dereferencing it here is valid.
  if (isErrorStatus(status)) {
    fuzz::check(refused != nullptr && refused->message() == refused->apiError->text(),
                "an error status fails with the service's error");
  }
  return 0;
}
