/*
 * Signs an HTTP request in place with the key a credentials provider hands out. signRequest() adds
 * the body headers, builds the signing string from the request as it then stands, signs that
 * string and writes the result into the Authorization header. One list of names drives both the
 * string and the header's "headers" item, so the receiver can rebuild the same text. Helpers
 * return a bare reason, which signRequest() wraps; the provider's own errors pass through
 * unwrapped.
 */
#include "oci/request_signer.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <memory>

#include "base/ascii.h"
#include "base/base64.h"
#include "base/format.h"
#include "base/openssl_handle.h"
#include "http/url.h"

namespace oci {
namespace {

using DigestContext = std::unique_ptr<EVP_MD_CTX, OpenSslFree<EVP_MD_CTX_free>>;

constexpr std::string_view kHostName = "host";
constexpr std::string_view kNotRsa = "the private key is not an RSA key";
constexpr std::string_view kMissingHeader = "header %q is missing";

// Replaces the value of the first header whose name matches in any letter case, keeping the
// spelling already there; without a match the header is appended.
void setHeader(HttpRequest& request, std::string_view name, std::string value) {
  const auto it = std::ranges::find_if(request.headers, [name](const HttpHeader& header) {
    return equalsIgnoringCase(header.name, name);
  });
  if (it != request.headers.end()) {
    it->value = std::move(value);
  } else {
    request.headers.push_back({std::string(name), std::move(value)});
  }
}

const unsigned char* bytesOf(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// Names OpenSSL's reason for a failed step: the first error queued, which says most ("missing
// private key" rather than "RSA lib"), unless the queue already held a caller's stale errors,
// which come first; then the latest.
class FailureReasons {
 public:
  // Gives for example "EVP_DigestSign: missing private key", or "EVP_DigestSign failed" when
  // nothing is queued or OpenSSL has no text for the code.
  std::string of(std::string_view step) const {
    const unsigned long code = queueWasEmpty_ ? ERR_peek_error() : ERR_peek_last_error();
    const char* reason = code != 0 ? ERR_reason_error_string(code) : nullptr;
    std::string text(step);
    text += reason != nullptr ? std::string(": ") + reason : std::string(" failed");
    return text;
  }

 private:
  // Evaluated at construction, so the object must be made before the first OpenSSL call whose
  // failure it is to explain.
  bool queueWasEmpty_ = ERR_peek_error() == 0;
};

std::unexpected<Error> signatureFailed(std::string_view reason) {
  return fail(format(kSignatureFailed, {reason}));
}

Result<std::string> bodySha256(std::string_view body, const FailureReasons& reasons) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(body.data(), body.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    return fail(reasons.of("SHA-256"));
  }
  // Only the bytes written are encoded: 32 for SHA-256, which makes 44 Base64 characters.
  return base64Encode({reinterpret_cast<const char*>(digest), length});
}

Result<std::string> rsaSha256Signature(EVP_PKEY* key, std::string_view text,
                                       const FailureReasons& reasons) {
  // Checked before OpenSSL is set up, because a key of another type, such as EC, could sign as
  // well but would not match the "rsa-sha256" the header announces.
  if (key == nullptr || EVP_PKEY_is_a(key, "RSA") != 1) return fail(std::string(kNotRsa));
  const DigestContext context(EVP_MD_CTX_new());
  EVP_PKEY_CTX* keyContext = nullptr;  // owned by `context`
  // The order matters: EVP_DigestSignInit fills keyContext, and the padding can be set only after
  // that succeeded.
  if (!context || EVP_DigestSignInit(context.get(), &keyContext, EVP_sha256(), nullptr, key) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PADDING) <= 0) {
    return fail(reasons.of("EVP_DigestSignInit"));
  }
  size_t length = 0;
  // Without an output buffer this call just reports the room a signature needs.
  if (EVP_DigestSign(context.get(), nullptr, &length, bytesOf(text), text.size()) != 1) {
    return fail(reasons.of("EVP_DigestSign"));
  }
  std::string signature(length, '\0');
  auto* out = reinterpret_cast<unsigned char*>(signature.data());
  if (EVP_DigestSign(context.get(), out, &length, bytesOf(text), text.size()) != 1) {
    return fail(reasons.of("EVP_DigestSign"));
  }
  // The second call stores the true length, which may be smaller than the room reserved.
  signature.resize(length);
  return base64Encode(signature);
}

std::string joined(std::span<const std::string_view> names) {
  std::string list;
  for (const auto name : names) {
    if (!list.empty()) list += ' ';
    list += name;
  }
  return list;
}

}  // namespace

bool signsBody(std::string_view method) {
  return equalsIgnoringCase(method, "POST") || equalsIgnoringCase(method, "PUT") ||
         equalsIgnoringCase(method, "PATCH");
}

// The views point at constants and literals, so the list stays valid after the call.
std::vector<std::string_view> signedHeaderNames(std::string_view method, bool withOboToken) {
  std::vector<std::string_view> names = {"date", kRequestTarget, kHostName};
  if (withOboToken) names.push_back(kOboTokenHeader);
  if (signsBody(method)) {
    names.insert(names.end(), {"content-length", "content-type", "x-content-sha256"});
  }
  return names;
}

Result<std::string> signingString(const HttpRequest& request,
                                  std::span<const std::string_view> names) {
  const auto url = splitHttpsUrl(request.url);
  if (!url) return fail(url.error());
  std::string text;
  for (const auto name : names) {
    if (!text.empty()) text += '\n';
    text += name;
    text += ": ";
    if (name == kRequestTarget) {
      text += asciiLower(request.method);
      text += ' ';
      text += url->path.empty() ? "/" : url->path;
      if (!url->query.empty()) {
        text += '?';
        text += url->query;
      }
    } else if (name == kHostName) {
      // Taken from the URL; a "Host" header in the request is not consulted.
      text += url->authority;
    } else if (const auto value = findHeader(request.headers, name)) {
      text += *value;
    } else {
      return fail(format(kMissingHeader, {name}));
    }
  }
  return text;
}

Status signRequest(HttpRequest& request, const CredentialsProvider& credentials) {
  const OpenSslErrorScope errorScope;
  const FailureReasons reasons;
  // Must come before the signing string is built, which reads these two headers back from the
  // request.
  if (signsBody(request.method)) {
    const std::string_view body = request.body ? std::string_view(*request.body) : "";
    const auto digest = bodySha256(body, reasons);
    if (!digest) return signatureFailed(digest.error().message());
    setHeader(request, kContentLengthHeader, std::to_string(body.size()));
    setHeader(request, kContentSha256Header, *digest);
  }
  // The header's presence decides, so a delegation token has to be added before signing.
  const bool withOboToken = findHeader(request.headers, kOboTokenHeader).has_value();
  const auto names = signedHeaderNames(request.method, withOboToken);
  const auto text = signingString(request, names);
  if (!text) return signatureFailed(text.error().message());

  auto keyId = credentials.keyID();
  if (!keyId) return fail(keyId.error());
  // Held in a local until the function ends, since the signing step borrows the raw key pointer
  // from it.
  const auto key = credentials.privateKey();
  if (!key) return fail(key.error());
  const auto signature = rsaSha256Signature(key->get(), *text, reasons);
  if (!signature) return signatureFailed(signature.error().message());

  // The last step, so a failure above adds no Authorization header, though the body headers may
  // already be set.
  setHeader(request, kAuthorizationHeader,
            format(kAuthorizationFormat, {joined(names), *keyId, *signature}));
  return {};
}

}  // namespace oci
