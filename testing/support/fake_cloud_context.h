// Everything a cloud client borrows, faked, for tests of clients and the operations on them:
// a test fixture derives from it and scripts `transport`, moves `clock`, sets `environment`.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/service_client.h"
#include "credentials/instance_principals.h"
#include "oci/cloud_context.h"
#include "oci/regions.h"
#include "support/fake_credentials.h"
#include "support/fake_environment.h"
#include "support/fakes.h"
#include "support/scripted_transport.h"

namespace oci::testing {

struct FakeCloudContext {
  // A client of `service` signing with `credentials`; a failure to build one fails the test.
  std::unique_ptr<ServiceClient> makeClient(Service service) {
    auto made = ServiceClient::create(service, credentials, context);
    EXPECT_TRUE(made.has_value()) << made.error().message();
    return made ? std::move(*made) : nullptr;
  }

  // The value of header `name` in every request sent, in order ("" where it was missing).
  std::vector<std::string> sentHeader(std::string_view name) const {
    std::vector<std::string> values;
    for (const auto& r : transport.requests) {
      values.emplace_back(findHeader(r.headers, name).value_or(""));
    }
    return values;
  }

  FakeCredentials credentials;
  FakeEnvironment environment;
  ScriptedTransport transport;
  FakeClock clock;
  FakeSleeper sleeper{clock};
  FakeRandom random;
  RegionDirectory regions{environment, [] { return Result<std::string>(fail("no file")); }};
  InstancePrincipalSession instancePrincipals;
  CloudContext context{transport, regions, environment,        clock,
                       sleeper,   random,  instancePrincipals, nullptr};
};

}  // namespace oci::testing
