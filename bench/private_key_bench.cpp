// Reading the API key as an attempt does: the key file read whole (base/file.h) and its PEM
// text turned into a key by the key rules (keys/private_key.h), for an RSA-2048 key written as
// PKCS#1 ("RSA PRIVATE KEY", what OCI's console hands out as a .pem) and as PKCS#8.
#include <benchmark/benchmark.h>

#include "base/file.h"
#include "keys/private_key.h"
#include "support/temp_dir.h"
#include "support/test_keys.h"

namespace oci {
namespace {

void readKey(benchmark::State& state, const std::string& pem) {
  const testing::TempDir dir;
  const std::string path = dir.write("oci_api_key.pem", pem);
  for (auto _ : state) {
    auto text = readWholeFile(path, kKeyFileLimit);
    auto key = text ? parsePrivateKey(*text, std::nullopt) : fail(text.error());
    if (!key) {
      state.SkipWithError(key.error().message().c_str());
      break;
    }
    benchmark::DoNotOptimize(key->get());
  }
}

void ReadPrivateKeyPkcs1(benchmark::State& state) {
  readKey(state, testing::rsaPkcs1Pem());
}

void ReadPrivateKeyPkcs8(benchmark::State& state) {
  readKey(state, testing::rsaPkcs8Pem());
}

BENCHMARK(ReadPrivateKeyPkcs1)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadPrivateKeyPkcs8)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace oci
