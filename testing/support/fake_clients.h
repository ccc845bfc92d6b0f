// The faked services (fake_services.h) with credentials to sign with, for tests of cloud clients
// and the operations on them: a test fixture derives from it and scripts `transport`, moves
// `clock`, sets `environment`.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "cloud/service_client.h"
#include "support/fake_credentials.h"
#include "support/fake_services.h"

namespace oci::testing {

struct FakeClients : FakeServices {
  // A client of `service` signing with `credentials`; a failure to build one fails the test.
  std::unique_ptr<ServiceClient> makeClient(Service service) {
    auto made = ServiceClient::create(service, credentials, services);
    EXPECT_TRUE(made.has_value()) << made.error().message();
    return made ? std::move(*made) : nullptr;
  }

  FakeCredentials credentials;
};

}  // namespace oci::testing
