#include "check/key_mistakes.h"

#include "base/format.h"
#include "keys/legacy_pem_encryption.h"
#include "keys/private_key.h"

namespace oci {
namespace {

constexpr std::string_view kNewRsaKey =
    "make an RSA API key: Profile > API keys > Add API key > Generate API key pair, download "
    "the private key beside .env, chmod 600 it and set OCI_PRIVATE_KEY_FILENAME to it";
// Written with umask 077, so that the plain key is never readable by others, not even briefly.
constexpr std::string_view kDecryptRsa =
    "write it without encryption to a new file: (umask 077; openssl rsa -in %s -out "
    "%s.plain.pem), enter the pass phrase, and set OCI_PRIVATE_KEY_FILENAME=%s.plain.pem; or "
    "name it as key_file with its pass_phrase in an OCI configuration file";

// The label of the first PEM block ("RSA PRIVATE KEY"), or "" without one.
std::string_view firstLabel(std::string_view pem) {
  constexpr std::string_view kBegin = "-----BEGIN ";
  const size_t begin = pem.find(kBegin);
  if (begin == std::string_view::npos) return {};
  const size_t start = begin + kBegin.size();
  const size_t end = pem.find("-----", start);
  if (end == std::string_view::npos) return {};
  return pem.substr(start, end - start);
}

bool blank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

}  // namespace

KeyMistake describeKeyMistake(std::string_view path, std::string_view pem,
                              std::string_view reason) {
  const std::string p(path);
  const std::string_view label = firstLabel(pem);
  if (label == "PUBLIC KEY" || label == "RSA PUBLIC KEY") {
    return {format("%s is a public key (-----BEGIN %s-----); signing needs its private half",
                   {p, label}),
            "set OCI_PRIVATE_KEY_FILENAME to the private key of the pair (the file the console "
            "offered as \"Download private key\"); the public one stays uploaded to the user"};
  }
  if (label == "CERTIFICATE") {
    return {p + " is a certificate, not a private key", std::string(kNewRsaKey)};
  }
  if (label == "OPENSSH PRIVATE KEY" || (label.empty() && pem.starts_with("ssh-"))) {
    return {p + " is an SSH key; OCI API keys are RSA keys in PEM form, made for the API",
            std::string(kNewRsaKey)};
  }
  if (label == "EC PRIVATE KEY" || reason == kNotRsaInPkcs8Text) {
    return {p + " is not an RSA key (EC, Ed25519 or DSA); OCI signs requests with RSA keys only",
            std::string(kNewRsaKey)};
  }
  if (label == "ENCRYPTED PRIVATE KEY") {
    return {p + " is an encrypted PKCS#8 key (-----BEGIN ENCRYPTED PRIVATE KEY-----), a form the "
                "launcher cannot decrypt",
            format("write it without encryption to a new file: (umask 077; openssl pkcs8 -in %s "
                   "-out %s.plain.pem), enter the pass phrase, and set "
                   "OCI_PRIVATE_KEY_FILENAME=%s.plain.pem",
                   {p, p, p})};
  }
  if (reason == kPassphraseRequiredText) {
    return {p + " is encrypted, and .env has no pass phrase for it",
            format(kDecryptRsa, {p, p, p})};
  }
  if (reason == kDecryptionFailedText) {
    return {p + ": the pass phrase does not decrypt it", format(kDecryptRsa, {p, p, p})};
  }
  if (blank(pem)) {
    return {p + " is empty", "set OCI_PRIVATE_KEY_FILENAME to the API key's private PEM file"};
  }
  if (label.empty()) {
    return {p + " holds no PEM key (a key file begins -----BEGIN RSA PRIVATE KEY----- or "
                "-----BEGIN PRIVATE KEY-----)",
            "set OCI_PRIVATE_KEY_FILENAME to the API key's private PEM file"};
  }
  return {format("%s is not a readable RSA private key (%s)", {p, reason}),
          std::string(kNewRsaKey)};
}

}  // namespace oci
