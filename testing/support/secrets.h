// The secrets an end-to-end test handed to the binary, and the check that none of them shows in
// what the binary wrote: whatever fails, a log line, an error text or a debug line never holds
// a private key, its pass phrase, a token, a password from a URL, or a request's signature.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace oci::testing {

class Secrets {
 public:
  // A pass phrase, a token, a password: the value as the binary was given it.
  void add(std::string label, std::string value);
  // A private key in PEM: every line of its Base64 body, each of which would give the key away.
  void addPrivateKey(std::string label, std::string_view pem);
  // The signature of every request the fake cloud recorded (requests() of fake_cloud.h), from
  // its Authorization header, and the security token of a key id "ST$<token>".
  void addSignatures(const nlohmann::json& requests);

  // Success when no secret occurs in `text`; otherwise the labels of those that do.
  ::testing::AssertionResult absentFrom(std::string_view text) const;

 private:
  struct Secret {
    std::string label;
    std::string value;
  };
  std::vector<Secret> secrets_;
};

}  // namespace oci::testing
