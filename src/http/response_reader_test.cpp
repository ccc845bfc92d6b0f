/*
 * Feeds ResponseReader the lines and body pieces of whole answers and checks what `finish`
 * returns. The head tests cover which head survives, how its lines are parsed and when it counts
 * as complete. The body tests cover the two size limits and the buffer reserved from a declared
 * length. Each case uses a fresh reader, because `finish` moves the response out of it.
 */
#include "http/response_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace oci {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

// Standard pairs can be compared and printed as whole lists, so a failure shows every name and
// value in order.
Headers pairs(const std::vector<HttpHeader>& headers) {
  Headers out;
  for (const auto& h : headers) out.emplace_back(h.name, h.value);
  return out;
}

TEST(ResponseReader, KeepsOnlyTheFinalHead) {
  struct Case {
    std::string name;
    std::vector<std::string> lines;
    std::string statusText;
    Headers headers;
  };
  // In the "HTTP/2 429 " row the text after the code is empty, so the standard phrase is filled
  // in; 599 has none and keeps its trailing blank. Names stay as they were sent: "A" and "a" are
  // two entries, neither merged nor changed in case.
  const Case cases[] = {
      {"HTTP/1.1 with its reason",
       {"HTTP/1.1 500 Internal Server Error\r\n", "opc-request-id: r1\r\n", "\r\n"},
       "500 Internal Server Error",
       {{"opc-request-id", "r1"}}},
      {"a reason of the server's own",
       {"HTTP/1.1 500 Out Of Luck\r\n", "\r\n"},
       "500 Out Of Luck",
       {}},
      {"HTTP/2 sends no reason: the standard one",
       {"HTTP/2 429 \r\n", "date: Tue, 14 May 2024 09:05:00 GMT\r\n", "\r\n"},
       "429 Too Many Requests",
       {{"date", "Tue, 14 May 2024 09:05:00 GMT"}}},
      {"no reason and no standard one", {"HTTP/1.1 599\r\n", "\r\n"}, "599 ", {}},
      {"a proxy's CONNECT answer is dropped",
       {"HTTP/1.1 200 Connection established\r\n", "Via: proxy\r\n", "\r\n", "HTTP/2 201 \r\n",
        "etag: e\r\n", "\r\n"},
       "201 Created",
       {{"etag", "e"}}},
      {"interim answers are dropped",
       {"HTTP/1.1 100 Continue\r\n", "x-interim: 1\r\n", "\r\n", "HTTP/1.1 200 OK\r\n",
        "x-final: 1\r\n", "\r\n"},
       "200 OK",
       {{"x-final", "1"}}},
      {"values trimmed, empty values kept, repeats kept in order",
       {"HTTP/1.1 200 OK\r\n", "A:  one \t\r\n", "B:\r\n", "a: two\r\n", "\r\n"},
       "200 OK",
       {{"A", "one"}, {"B", ""}, {"a", "two"}}},
      {"a folded line continues the value",
       {"HTTP/1.1 200 OK\r\n", "A: one\r\n", " \ttwo\r\n", "\r\n"},
       "200 OK",
       {{"A", "one two"}}},
      {"lines without a name are passed over",
       {"HTTP/1.1 200 OK\r\n", "no colon\r\n", ": no name\r\n", "\r\n"},
       "200 OK",
       {}},
      {"trailers after the head are ignored",
       {"HTTP/1.1 200 OK\r\n", "A: 1\r\n", "\r\n", "Trailer: 2\r\n", "\r\n"},
       "200 OK",
       {{"A", "1"}}},
  };
  for (const Case& c : cases) {
    ResponseReader reader;
    for (const auto& line : c.lines) reader.addHeaderLine(line);
    EXPECT_TRUE(reader.headComplete()) << c.name;
    const HttpResponse response = std::move(reader).finish();
    EXPECT_EQ(response.statusText, c.statusText) << c.name;
    // std::stoi reads the leading digits and stops at the blank, so the expected status text also
    // supplies the expected code: "599 " gives 599.
    EXPECT_EQ(response.statusCode, std::stoi(c.statusText)) << c.name;
    EXPECT_EQ(pairs(response.headers), c.headers) << c.name;
  }
}

TEST(ResponseReader, HeadIsCompleteOnlyAfterTheFinalAnswersEmptyLine) {
  ResponseReader reader;
  // The first empty line ends the head of a 100 answer. As 100 is below 200, the reader has to go
  // on waiting for the final status line.
  for (const char* line :
       {"HTTP/1.1 100 Continue\r\n", "\r\n", "HTTP/1.1 200 OK\r\n", "A: 1\r\n"}) {
    reader.addHeaderLine(line);
    EXPECT_FALSE(reader.headComplete()) << line;
  }
  reader.addHeaderLine("\r\n");
  EXPECT_TRUE(reader.headComplete());
}

TEST(ResponseReader, BodyLimits) {
  struct Case {
    std::string name;
    int status;
    size_t size;
    size_t kept;
    bool stopped;
    std::optional<std::string> bodyError;
  };
  // The rows sit on both sides of each edge: exactly at the limit nothing is cut and reading goes
  // on, one byte more stops it. Status 399 with a body past the error limit shows that the larger
  // success limit applies below 400.
  const Case cases[] = {
      {"error body at the limit", 500, kMaxErrorBodyBytes, kMaxErrorBodyBytes, false, {}},
      {"error body past the limit is cut, no error",
       400,
       kMaxErrorBodyBytes + 1,
       kMaxErrorBodyBytes,
       true,
       {}},
      {"a 399 is not an error answer",
       399,
       kMaxErrorBodyBytes + 1,
       kMaxErrorBodyBytes + 1,
       false,
       {}},
      {"success body at the limit", 200, kMaxSuccessBodyBytes, kMaxSuccessBodyBytes, false, {}},
      {"success body past the limit", 200, kMaxSuccessBodyBytes + 1, kMaxSuccessBodyBytes, true,
       "answer body exceeds 16777216 bytes"},
  };
  // libcurl hands the body over in pieces of up to 16 KiB.
  const std::string piece(16384, 'x');
  for (const Case& c : cases) {
    ResponseReader reader;
    reader.addHeaderLine("HTTP/1.1 " + std::to_string(c.status) + " X\r\n");
    reader.addHeaderLine("\r\n");
    bool going = true;
    // The last piece is shortened to what is left of the size. For the success limit of 16777216
    // bytes, 1024 full pieces fill the body exactly; one byte more arrives as a piece of its own,
    // finds no room and makes addBody return false.
    for (size_t given = 0; going && given < c.size; given += piece.size()) {
      going = reader.addBody(std::string_view(piece).substr(0, c.size - given));
    }
    EXPECT_EQ(!going, c.stopped) << c.name;
    // Only an error answer reports a cut body here; a success body that was stopped shows up as
    // bodyError instead.
    EXPECT_EQ(reader.errorBodyCut(), c.stopped && c.status >= 400) << c.name;
    const HttpResponse response = std::move(reader).finish();
    EXPECT_EQ(response.body.size(), c.kept) << c.name;
    EXPECT_EQ(response.bodyError.has_value(), c.bodyError.has_value()) << c.name;
    // The messages are compared only when both exist, because the failed expectation above does
    // not end the test and reading an absent one would be undefined.
    if (response.bodyError && c.bodyError) {
      EXPECT_EQ(response.bodyError->message(), *c.bodyError) << c.name;
    }
  }
}

// A body of a declared length is one buffer from its first piece, so that a body near the
// limit is never copied into one twice its size; the declaration is believed up to the limit
// only, and a missing or malformed one leaves the buffer to grow.
TEST(ResponseReader, ABodyOfDeclaredLengthIsOneBuffer) {
  struct Case {
    std::string contentLength;  // empty: none
    size_t atLeast, atMost;
  };
  // "99999999999" has eleven digits, few enough to be parsed, and is then lowered to the success
  // limit. The upper bounds leave some slack, since a string may round its capacity up; 64 covers
  // a short string's built-in or first small buffer.
  const Case cases[] = {
      {"1000000", 1'000'000, 2'000'000},
      {"99999999999", kMaxSuccessBodyBytes, kMaxSuccessBodyBytes + 64},
      {"", 0, 64},
      {"12x", 0, 64},
  };
  for (const Case& c : cases) {
    ResponseReader reader;
    reader.addHeaderLine("HTTP/1.1 200 OK\r\n");
    // The name is sent in lower case while the reader asks for "Content-Length", so the rows with
    // a large length also depend on a lookup that ignores case.
    if (!c.contentLength.empty())
      reader.addHeaderLine("content-length: " + c.contentLength + "\r\n");
    reader.addHeaderLine("\r\n");
    // One byte is enough, as the reservation is made when the first piece meets an empty body.
    ASSERT_TRUE(reader.addBody("["));
    const size_t capacity = std::move(reader).finish().body.capacity();
    EXPECT_GE(capacity, c.atLeast) << c.contentLength;
    EXPECT_LE(capacity, c.atMost) << c.contentLength;
  }
}

}  // namespace
}  // namespace oci
