/*
 * Turns fuzz input into queued HTTP answers and builds the clients that receive them.
 * scriptAnswers cuts the text with sections and passes each piece through answerOf into the
 * transport's script. FakeCloud signs with the shared key, and check aborts the process at the
 * first condition that fails.
 */
#include "support.h"

#include <cstdio>
#include <cstdlib>

#include "support/generated_keys.h"

namespace oci::fuzz {

std::vector<std::string_view> sections(std::string_view text) {
  constexpr std::string_view kSeparator = "\n%%\n";
  std::vector<std::string_view> parts;
  for (size_t at = text.find(kSeparator); at != std::string_view::npos;
       at = text.find(kSeparator)) {
    parts.push_back(text.substr(0, at));
    text.remove_prefix(at + kSeparator.size());
  }
  // What follows the last separator is kept even when empty, so "a\n%%\n" gives "a" and "".
  parts.push_back(text);
  return parts;
}

HttpResponse answerOf(std::string_view text) {
  // The size test comes first so that the four indexed characters exist. "404\n" starts a head
  // with status 404, while "404" alone is a body.
  const bool hasHead = text.size() >= 4 && text[3] == '\n' && text[0] >= '1' && text[0] <= '5' &&
                       text[1] >= '0' && text[1] <= '9' && text[2] >= '0' && text[2] <= '9';
  if (!hasHead) return testing::httpResponse(200, std::string(text));
  const int status = (text[0] - '0') * 100 + (text[1] - '0') * 10 + (text[2] - '0');
  text.remove_prefix(4);
  std::vector<HttpHeader> headers;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // The empty line is already removed here, so what remains is the body; a head without one
    // leaves the body empty.
    if (line.empty()) break;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view value = line.substr(colon + 1);
    if (value.starts_with(' ')) value.remove_prefix(1);
    headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
  }
  return testing::httpResponse(status, std::string(text), std::move(headers));
}

void scriptAnswers(testing::ScriptedTransport& transport, std::string_view text) {
  for (const std::string_view section : sections(text)) {
    transport.script.emplace_back(answerOf(section));
  }
}

void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

const PrivateKey& smallKey() {
  // Generated on first use and then kept, so later inputs in the same process don't pay for key
  // generation again.
  static const PrivateKey key = testing::generateRsaKey(1024);
  return key;
}

FakeCloud::FakeCloud() {
  credentials.key = [] { return Result<PrivateKey>(shareKey(smallKey())); };
}

std::unique_ptr<ServiceClient> FakeCloud::client(Service service) {
  auto made = ServiceClient::create(service, credentials, services);
  // Has to precede the dereference below, which needs a value.
  check(made.has_value(), "a client of the faked cloud can be built");
  return std::move(*made);
}

}  // namespace oci::fuzz
