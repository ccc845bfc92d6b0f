// Signing one request as the launcher does it: the settings credentials made from the key
// file's text, then signRequest on a request that carries the headers signedCall gives it.
// The key handling the signer does per request (privateKey() from the credentials) is inside
// the loop. BareRsaSignature is the floor: one RSA-2048 PKCS#1 v1.5 SHA-256 signature of a
// string of the same length by EVP_DigestSign, with a key made once; nothing can sign a
// request for less.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <memory>
#include <string>

#include "credentials/settings_credentials.h"
#include "oci/request_signer.h"
#include "support/test_keys.h"

namespace oci {
namespace {

using DigestContext = std::unique_ptr<EVP_MD_CTX, OpenSslFree<EVP_MD_CTX_free>>;

constexpr std::string_view kHost = "iaas.eu-frankfurt-1.oraclecloud.com";

SettingsCredentials credentials() {
  return SettingsCredentials(
      "ocid1.tenancy.oc1..aaaaaaaabenchtenancy", "ocid1.user.oc1..aaaaaaaabenchuser",
      "eu-frankfurt-1", "12:34:56:78:9a:bc:de:f0:12:34:56:78:9a:bc:de:f0", testing::rsaPkcs1Pem());
}

HttpRequest request(std::string method, std::string url, std::optional<std::string> body) {
  HttpRequest r;
  r.method = std::move(method);
  r.url = std::move(url);
  r.headers = {{"Host", std::string(kHost)},
               {"Date", "Fri, 31 Jan 2025 09:42:05 GMT"},
               {"User-Agent", "oci-launcher/0.1.0 (linux/amd64)"},
               {"Accept", "*/*"},
               {"Content-Type", "application/json"},
               {"opc-client-info", "oci-launcher/0.1.0"},
               {"opc-request-id", "0123456789ABCDEF0123456789ABCDEF"},
               {"opc-client-retries", "true"}};
  r.body = std::move(body);
  return r;
}

HttpRequest censusRequest() {
  return request("GET",
                 "https://" + std::string(kHost) +
                     "/20160918/instances?compartmentId=ocid1.tenancy.oc1..aaaaaaaabenchtenancy"
                     "&limit=100",
                 std::nullopt);
}

HttpRequest launchRequest() {
  return request("POST", "https://" + std::string(kHost) + "/20160918/instances",
                 std::string(900, 'x'));
}

void signOne(benchmark::State& state, const HttpRequest& prototype) {
  const SettingsCredentials provider = credentials();
  for (auto _ : state) {
    HttpRequest r = prototype;
    if (auto signedStatus = signRequest(r, provider); !signedStatus) {
      state.SkipWithError(signedStatus.error().message().c_str());
      break;
    }
    benchmark::DoNotOptimize(r.headers.back().value.data());
  }
}

void SignGet(benchmark::State& state) {
  signOne(state, censusRequest());
}

void SignPost(benchmark::State& state) {
  signOne(state, launchRequest());
}

// The signing string of a GET is about 250 bytes.
void BareRsaSignature(benchmark::State& state) {
  const PrivateKey key = parsePrivateKey(testing::rsaPkcs1Pem(), std::nullopt).value();
  const std::string text(250, 's');
  unsigned char signature[256];
  for (auto _ : state) {
    const DigestContext context(EVP_MD_CTX_new());
    EVP_PKEY_CTX* keyContext = nullptr;
    size_t length = sizeof signature;
    if (!context ||
        EVP_DigestSignInit(context.get(), &keyContext, EVP_sha256(), nullptr, key.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PADDING) <= 0 ||
        EVP_DigestSign(context.get(), signature, &length,
                       reinterpret_cast<const unsigned char*>(text.data()), text.size()) != 1) {
      state.SkipWithError("EVP_DigestSign failed");
      break;
    }
    benchmark::DoNotOptimize(signature);
  }
}

BENCHMARK(BareRsaSignature)->Unit(benchmark::kMicrosecond);
BENCHMARK(SignGet)->Unit(benchmark::kMicrosecond);
BENCHMARK(SignPost)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace oci
