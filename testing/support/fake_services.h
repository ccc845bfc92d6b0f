// Every process-wide service, faked, in one object: tests script `transport`, move `clock`, set
// `environment` and read `sink`, and lend `services` to the code under test.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/home_directory.h"
#include "credentials/instance_principals.h"
#include "oci/regions.h"
#include "oci/services.h"
#include "support/fake_environment.h"
#include "support/fakes.h"
#include "support/scripted_transport.h"

namespace oci::testing {

struct FakeServices {
  // The value of header `name` in every request sent, in order ("" where it was missing).
  std::vector<std::string> sentHeader(std::string_view name) const {
    std::vector<std::string> values;
    for (const auto& r : transport.requests) {
      values.emplace_back(findHeader(r.headers, name).value_or(""));
    }
    return values;
  }

  FakeEnvironment environment;
  ScriptedTransport transport;
  FakeClock clock;
  FakeSleeper sleeper{clock};
  FakeRandom random;
  CapturingSink sink;
  Logger logger{clock, sink};
  // The user database's home folder; a test points it at a folder of its own.
  std::string homePath = "/nonexistent-home";
  HomeDirectory home{[this] { return Result<std::string>(homePath); }};
  RegionDirectory regions{environment, [] { return Result<std::string>(fail("no file")); }};
  InstancePrincipalSession instancePrincipals;
  PrivateKeyCache keys;
  Services services{
      clock, sleeper, random, logger, environment, home, transport, regions, instancePrincipals,
      keys};
};

}  // namespace oci::testing
