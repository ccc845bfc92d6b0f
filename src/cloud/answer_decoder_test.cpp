/*
 * Drives the page walk and the JSON decoding with scripted answers and checks the requests sent
 * and the error texts that come out. The walk tests go through the fixture, whose scripted
 * transport is loaded with answers first and afterwards holds the requests made. The decoding
 * tests need no client: they pass bodies straight to decodePage, decodeObject and decodeRecords.
 * The bounds on elements, on values and on what a listing keeps are tried from both sides, exactly
 * at the limit and just past it.
 */
#include "cloud/answer_decoder.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/fake_clients.h"
#include "support/scripted_transport.h"

namespace oci {
namespace {

class AnswerDecoderTest : public ::testing::Test, protected testing::FakeClients {
 protected:
  // Walks the pages of GET /things, counting the pages whose body is "[]" and refusing others.
  CallResult<void> walk() {
    const CallDetails request{.method = "GET", .operationPath = "/things", .query = {{"a", "1"}}};
    // Only tooManyPages is set, because the callback below judges the bodies itself and no JSON is
    // decoded in these walks.
    const ListingTexts texts{.tooManyPages = "still paging after %d pages"};
    return walkPages(*makeClient(Service::kCompute), request, kSingleAttemptSchedule, texts,
                     [this](const std::string& body, int64_t page) -> Status {
                       pages.push_back(page);
                       if (body != "[]") return fail("page " + std::to_string(page) + " refused");
                       return {};
                     });
  }

  // walk() only appends, so the numbers of several walks in one test add up; GoogleTest builds a
  // new fixture for each test, which then starts empty.
  std::vector<int64_t> pages;
};

// A listing that fails keeps what the service answered the call that ended it: the page that did
// not decode, the page the service refused, the page that got no answer, the page past the bound.
TEST_F(AnswerDecoderTest, AWalkThatFailsKeepsWhatTheServiceAnsweredItsLastCall) {
  struct Case {
    std::string_view name;
    std::function<void(testing::ScriptedTransport&)> secondPage;
    std::string_view error;
    std::optional<std::string> httpStatus;
    int apiStatus;  // 0: no ApiError
  };
  const Case cases[] = {
      {"not decoded", [](auto& t) { t.answer(200, "{}"); }, "page 2 refused", "200 OK", 0},
      {"refused", [](auto& t) { t.answer(503, R"({"code":"Busy","message":"later"})"); },
       "Error returned by Compute Service. Http Status Code: 503. Error Code: Busy.",
       "503 Service Unavailable", 503},
      {"no answer", [](auto& t) { t.refuse("connection reset by peer"); },
       "connection reset by peer", std::nullopt, 0},
      {"never stops paging",
       [](auto& t) {
         // Answers pages 2 to 100, which with page 1 makes 100 pages that each announce another.
         // The walk must stop on the last of them, and that page's 200 OK is the status line the
         // error keeps.
         for (int i = 2; i <= kMaxPages; ++i) t.answer(200, "[]", {{"opc-next-page", "more"}});
       },
       "still paging after 100 pages", "200 OK", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    transport.script.clear();
    transport.answer(200, "[]", {{"opc-next-page", "next"}});
    c.secondPage(transport);
    const auto walked = walk();
    ASSERT_FALSE(walked.has_value());
    EXPECT_TRUE(walked.error().message().starts_with(c.error)) << walked.error().message();
    EXPECT_EQ(walked.error().httpStatus, c.httpStatus);
    EXPECT_EQ(walked.error().apiError ? walked.error().apiError->statusCode : 0, c.apiStatus);
  }
}

// Each header value replaces the last: the third request carries page=p3 alone, while a=1 stays.
// The space in "p 2" goes out as a plus sign, and the empty header of the third answer ends the
// walk, so three requests are sent.
TEST_F(AnswerDecoderTest, EachPageIsTheSameRequestWithTheNextPageAsked) {
  transport.answer(200, "[]", {{"opc-next-page", "p 2"}});
  transport.answer(200, "[]", {{"opc-next-page", "p3"}});
  transport.answer(200, "[]", {{"opc-next-page", ""}});
  ASSERT_TRUE(walk().has_value());
  EXPECT_EQ(pages, (std::vector<int64_t>{1, 2, 3}));
  ASSERT_EQ(transport.requests.size(), 3u);
  const std::string things = "https://iaas.eu-frankfurt-1.oraclecloud.com/20160918/things";
  EXPECT_EQ(transport.requests[0].url, things + "?a=1");
  EXPECT_EQ(transport.requests[1].url, things + "?a=1&page=p+2");
  EXPECT_EQ(transport.requests[2].url, things + "?a=1&page=p3");
}

// Each operation's words say where a mistake is; the member's words are the decoder's.
TEST(AnswerDecoder, DecodingErrorsSayWhereInTheOperationsWords) {
  const ListingTexts texts{.notAnArray = "page %d is no list",
                           .notAnObject = "item %d of page %d is no object",
                           .memberPlace = " in item %d of page %d"};
  // Page number 4 differs from the element indexes used below, so a message that swapped the two
  // numbers would not match.
  const auto decode = [&](const std::string& body) -> Status {
    return decodePage(body, 4, texts, [](Members& m) {
      std::string name;
      std::optional<double> size;
      m.text("name", name);
      m.number("size", size);
      return m.status();
    });
  };
  struct Case {
    std::string_view body, error;  // error empty: decodes
  };
  const Case cases[] = {
      {"null", ""},
      {R"([{"name":null,"size":1.5},{}])", ""},
      {"{}", "page 4 is no list"},
      {R"([{},"x"])", "item 1 of page 4 is no object"},
      {R"([{"name":"a"},{"name":1}])", "member \"name\" in item 1 of page 4 is not a string"},
      {R"([{"name":"a","size":"big"}])", "member \"size\" in item 0 of page 4 is not a number"},
  };
  for (const Case& c : cases) {
    const Status status = decode(std::string(c.body));
    EXPECT_EQ(status ? "" : status.error().message(), c.error) << c.body;
  }
  EXPECT_EQ(decodeObject("[]", [](Members&) {}).error().message(), kNotAnObject);
  // A lone object has no place in a listing, so nothing stands between the member's name and the
  // rest of the message. The text "1" is not converted to a number.
  const Status wrongType = decodeObject(R"({"n":"1"})", [](Members& m) {
    int64_t n = 0;
    m.integer("n", n);
  });
  EXPECT_EQ(wrongType.error().message(), "member \"n\" is not an integer");
}

// JSON texts of a given size, built for the bounds below.
std::string repeated(std::string_view piece, int64_t times, std::string_view between = ",") {
  std::string text;
  for (int64_t i = 0; i < times; ++i) {
    // The separator goes between pieces only: three pieces "{}" give "{},{},{}", and zero give an
    // empty text. An empty separator gives the unbroken run of brackets that the nesting case
    // needs.
    if (i > 0) text += between;
    text += piece;
  }
  return text;
}

// A page past the bounds is a decoding error before anything of it is built, and never before
// a syntax error the page also has; a page within them decodes. What is not an array is never
// built, so its size does not matter.
TEST(AnswerDecoder, APageOutsideTheBoundsIsADecodingError) {
  const ListingTexts texts{.notAnArray = kPageNotAnArray,
                           .notAnObject = kElementOfPageNotAnObject,
                           .memberPlace = " of element %d of page %d"};
  // With a limit of 50000 this is 49998 zeros; the object and the array around them bring the
  // element to exactly 50000 values, and one more zero passes the bound.
  const std::string values = repeated("0", kMaxJsonValues - 2);  // with its object and array
  struct Case {
    std::string_view name;
    // These own their text, unlike the views of the test above, because the bodies are put
    // together at run time and a view of such a temporary would dangle.
    std::string body, error;  // error empty: decodes
  };
  const Case cases[] = {
      {"most elements", "[" + repeated("{}", kMaxJsonElements) + "]", ""},
      {"an element too many", "[" + repeated("{}", kMaxJsonElements + 1) + "]",
       "page 2 of the answer has more than 10000 elements"},
      {"largest element", R"([{},{"a":[)" + values + "]}]", ""},
      {"an element one value too big", R"([{},{"a":[0,)" + values + "]}]",
       "element 1 of page 2 holds more than 50000 JSON values"},
      {"nested too deep", "[" + repeated("[", kMaxJsonValues + 1, "") + "]",
       "element 0 of page 2 holds more than 50000 JSON values"},
      {"a string too long", "[{},\"" + std::string(kMaxJsonTextBytes + 1, 'x') + "\"]",
       "page 2 of the answer holds a string, a number or a run of other JSON longer than "
       "1048576 bytes"},
      {"a large object", R"({"a":[)" + values + "," + values + "]}",
       "page 2 of the answer is not a JSON array"},
      {"a syntax error first", "[{}x" + repeated("{}", kMaxJsonElements + 1) + "]",
       "parse error at line 1, column 4: syntax error while parsing array - invalid literal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int64_t elements = 0;
    const Status status = decodePage(c.body, 2, texts, [&](Members& m) {
      ++elements;
      return m.status();
    });
    if (c.error.empty()) {
      EXPECT_TRUE(status.has_value()) << status.error().message();
      EXPECT_GT(elements, 0);
    } else {
      ASSERT_FALSE(status.has_value());
      EXPECT_TRUE(status.error().message().starts_with(c.error)) << status.error().message();
      // Even where element 0 is fine and only element 1 is too big, no element may reach the
      // callback.
      EXPECT_EQ(elements, 0) << "an element was read from a page refused whole";
    }
  }
  const std::string object = R"({"a":[)" + values + "]}";
  EXPECT_TRUE(decodeObject(object, [](Members&) {}).has_value());
  EXPECT_EQ(decodeObject(R"({"a":[0,)" + values + "]}", [](Members&) {}).error().message(),
            "the body holds more than 50000 JSON values");
}

// A listing keeps at most kMaxListedRecords records and kMaxListedTextBytes of their text, all
// pages together.
TEST(AnswerDecoder, AListingKeepsBoundedRecords) {
  const ListingTexts texts{.notAnArray = kPageNotAnArray,
                           .notAnObject = kElementOfPageNotAnObject,
                           .memberPlace = " of element %d of page %d"};
  // A record without "n" is an empty string, yet it still counts as a record, so {} tests the
  // record bound without adding text.
  const Fill<std::string> name = [](Members& m, std::string& n) { m.text("n", n); };
  const auto decodePages = [&](const std::vector<std::string>& pages) -> Status {
    std::vector<std::string> records;
    // One budget spans the pages of a call, and each call starts a new one.
    ListingBudget budget;
    for (size_t i = 0; i < pages.size(); ++i) {
      auto status =
          decodeRecords(pages[i], static_cast<int64_t>(i + 1), texts, name, records, budget);
      if (!status) return status;
    }
    return {};
  };
  // 5000 records a page: two pages reach the bound of 10000 and pass, and one more record fails.
  const std::string half = "[" + repeated("{}", kMaxListedRecords / 2) + "]";
  EXPECT_TRUE(decodePages({half, half}).has_value());
  EXPECT_EQ(decodePages({half, half, "[{}]"}).error().message(),
            "the answer lists more than 10000 records");
  // 262144 bytes of text; four make 1048576 a page and four pages 4194304, exactly the bound, so a
  // single further byte fails. The 16 records stay far below the record bound.
  const std::string quarter = R"({"n":")" + std::string(size_t{1} << 18, 'a') + R"("})";
  const std::string mebibyte = "[" + repeated(quarter, 4) + "]";  // of text
  EXPECT_TRUE(decodePages({mebibyte, mebibyte, mebibyte, mebibyte}).has_value());
  EXPECT_EQ(
      decodePages({mebibyte, mebibyte, mebibyte, mebibyte, R"([{"n":"a"}])"}).error().message(),
      "the records of the answer hold more than 4194304 bytes of text");
}

}  // namespace
}  // namespace oci
