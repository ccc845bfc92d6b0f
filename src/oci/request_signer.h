// Signs a cloud request by OCI's HTTP request-signature scheme, version "1", with RSA and
// SHA-256, so the service can tell which API key made it and that nothing signed was changed.
//
// signRequest takes a request that already carries its "Date" and "Content-Type" headers (and
// "opc-obo-token" when delegated) and:
//   1. for POST, PUT and PATCH sets "Content-Length" (the body's length, 0 without a body) and
//      "X-Content-SHA256" (Base64 of the SHA-256 digest of the body's bytes);
//   2. builds the signing string over signedHeaderNames(method, has opc-obo-token);
//   3. asks the provider for keyID(), then privateKey(), at every call, so a replaced key file
//      counts at once;
//   4. signs the string with RSASSA-PKCS1-v1_5 over SHA-256 and sets "Authorization":
//        Signature version="1",headers="date (request-target) host",keyId="<key id>",
//        algorithm="rsa-sha256",signature="<Base64>"
//      (one line). Headers it sets replace any of the same name.
//
// Errors, after which the request is not to be sent:
//   - keyID()'s or privateKey()'s error, unchanged;
//   - "can not compute signature while signing the request <reason>: " when the signature
//     cannot be made: the key is not an RSA key, OpenSSL fails (its reason), a signed header
//     is missing, or the URL is not an https URL (url.h's reason).
// No error text holds the key, the signing string's header values or a signature.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "http/http.h"
#include "oci/credentials.h"

namespace oci {

inline constexpr std::string_view kDateHeader = "Date";
inline constexpr std::string_view kContentTypeHeader = "Content-Type";
inline constexpr std::string_view kContentLengthHeader = "Content-Length";
inline constexpr std::string_view kContentSha256Header = "X-Content-SHA256";
inline constexpr std::string_view kAuthorizationHeader = "Authorization";
inline constexpr std::string_view kOboTokenHeader = "opc-obo-token";
// The pseudo-header of the signing string: lower-case method, a blank, path and "?query".
inline constexpr std::string_view kRequestTarget = "(request-target)";

inline constexpr std::string_view kAuthorizationFormat =
    "Signature version=\"1\",headers=\"%s\",keyId=\"%s\",algorithm=\"rsa-sha256\","
    "signature=\"%s\"";
inline constexpr std::string_view kSignatureFailed =
    "can not compute signature while signing the request %s: ";

// Whether the method's body is hashed and its length signed: POST, PUT and PATCH.
bool signsBody(std::string_view method);

// The lower-case names the signature covers, in signing order: date, (request-target), host,
// then opc-obo-token when the request carries one, then for POST, PUT and PATCH
// content-length, content-type, x-content-sha256.
std::vector<std::string_view> signedHeaderNames(std::string_view method, bool withOboToken);

// One line "name: value" per name, joined by "\n", none after the last. "host" is the URL's
// host with its port when the URL has one; every other value is the request's header of that
// name (letter case of names ignored). Error: the reason alone (no kSignatureFailed around it).
Result<std::string> signingString(const HttpRequest& request,
                                  std::span<const std::string_view> names);

Status signRequest(HttpRequest& request, const CredentialsProvider& credentials);

}  // namespace oci
