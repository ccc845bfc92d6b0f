#include "oci/api_error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/local_zone.h"

namespace oci {
namespace {

using std::chrono::seconds;
using std::chrono::system_clock;

constexpr std::string_view kDate = "Tue, 14 May 2024 09:05:00 GMT";
constexpr std::string_view kRequestId =
    "5E7C3D41F2C84E2A9F05B0E26A1C7D3B/6C1B2A3D4E5F60718293A4B5C6D7E8F9";
// 2025-01-31 09:42:05 UTC, when answers without a usable Date header arrived.
constexpr seconds kReceivedAt{1738316525};

ApiErrorContext launchContext() {
  return ApiErrorContext{
      "Compute",
      "LaunchInstance",
      "POST https://iaas.eu-frankfurt-1.oraclecloud.com/20160918/instances",
      "oci-launcher/0.1.0",
      "https://docs.oracle.com/iaas/api/#/en/iaas/20160918/Instance/LaunchInstance",
      system_clock::time_point(kReceivedAt)};
}

HttpResponse answer(int status, std::string statusText, std::string body,
                    std::vector<HttpHeader> headers = {
                        {"Date", std::string(kDate)},
                        {"opc-request-id", std::string(kRequestId)}}) {
  return HttpResponse{status, std::move(statusText), std::move(headers), std::move(body), {}};
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

TEST(ApiError, JsonAnswerMakesNineLinesEndingTheFirstWithTheServicesMessage) {
  const ApiError error =
      makeApiError(answer(500, "500 Internal Server Error",
                          R"({"code": "InternalError", "message": "Out of host capacity."})"),
                   launchContext());

  EXPECT_EQ(error.statusCode, 500);
  EXPECT_EQ(error.code, "InternalError");
  EXPECT_EQ(error.opcRequestId, kRequestId);
  EXPECT_EQ(error.message, "Out of host capacity.");
  EXPECT_EQ(
      error.text(),
      "Error returned by Compute Service. Http Status Code: 500. Error Code: InternalError. Opc "
      "request id: 5E7C3D41F2C84E2A9F05B0E26A1C7D3B/6C1B2A3D4E5F60718293A4B5C6D7E8F9. Message: Out "
      "of host capacity.\n"
      "Operation Name: LaunchInstance\n"
      "Timestamp: 2024-05-14 09:05:00 +0000 GMT\n"
      "Client Version: oci-launcher/0.1.0\n"
      "Request Endpoint: POST https://iaas.eu-frankfurt-1.oraclecloud.com/20160918/instances\n"
      "Troubleshooting Tips: See "
      "https://docs.oracle.com/iaas/Content/API/References/"
      "apierrors.htm#apierrors_500__500_internalerror for more information about resolving this "
      "error.\n"
      "Also see https://docs.oracle.com/iaas/api/#/en/iaas/20160918/Instance/LaunchInstance for "
      "details on this operation's requirements.\n"
      "To get more info on the failing request, set OCI_LAUNCHER_DEBUG=1 and run the program "
      "again.\n"
      "If you are unable to resolve this Compute issue, please contact Oracle support and provide "
      "them this full error message.");
}

TEST(ApiError, WithoutReferenceLinkTheAlsoSeeLineIsLeftOut) {
  ApiErrorContext context = launchContext();
  context.operationReferenceLink.clear();
  const auto lines = linesOf(makeApiError(answer(404, "404 Not Found",
                                                 R"({"code":"NotAuthorizedOrNotFound",)"
                                                 R"("message":"Authorization failed"})"),
                                          std::move(context))
                                 .text());
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[5],
            "Troubleshooting Tips: See "
            "https://docs.oracle.com/iaas/Content/API/References/"
            "apierrors.htm#apierrors_404__404_notauthorizedornotfound for more information about "
            "resolving this error.");
  EXPECT_EQ(lines[6],
            "To get more info on the failing request, set OCI_LAUNCHER_DEBUG=1 and run the program "
            "again.");
}

// The first line and code for each kind of error body; every other line is as above.
TEST(ApiError, BodiesThatSayNoCodeOrCannotBeReadAreBadErrorResponses) {
  struct Case {
    std::string_view name;
    HttpResponse response;
    std::string_view code;
    std::string firstLine;
  };
  HttpResponse unreadable = answer(502, "502 Bad Gateway", R"({"code":"Bad)");
  unreadable.bodyError = Error("connection reset by peer");
  constexpr std::string_view kStart = "Error returned by Compute Service. Http Status Code: ";
  const Case cases[] = {
      {"plain text", answer(500, "500 Internal Server Error", "Out of host capacity"),
       "BadErrorResponse",
       "500. Error Code: BadErrorResponse. Opc request id: " + std::string(kRequestId) +
           ". Message: Failed to parse json from response body due to: parse error at line 1, "
           "column 1: syntax error while parsing value - invalid literal; last read: 'O'. With "
           "response body Out of host capacity."},
      {"unreadable body", unreadable, "BadErrorResponse",
       "502. Error Code: BadErrorResponse. Opc request id: " + std::string(kRequestId) +
           ". Message: The body of the response was not readable, due to :connection reset by "
           "peer"},
      {"no opc-request-id",
       answer(409, "409 Conflict", R"({"code":"IncorrectState","message":"busy"})",
              {{"Date", std::string(kDate)}}),
       "IncorrectState", "409. Error Code: IncorrectState. Opc request id: . Message: busy"},
      {"object without code or message", answer(503, "503 Service Unavailable", "{}"),
       "BadErrorResponse",
       "503. Error Code: BadErrorResponse. Opc request id: " + std::string(kRequestId) +
           ". Message: "},
      {"array", answer(400, "400 Bad Request", R"(["InvalidParameter"])"), "BadErrorResponse",
       "400. Error Code: BadErrorResponse. Opc request id: " + std::string(kRequestId) +
           ". Message: Failed to parse json from response body due to: the body is not a JSON "
           "object. With response body [\"InvalidParameter\"]."},
      {"code not a text", answer(400, "400 Bad Request", R"({"code":400,"message":"bad"})"),
       "BadErrorResponse",
       "400. Error Code: BadErrorResponse. Opc request id: " + std::string(kRequestId) +
           ". Message: Failed to parse json from response body due to: member \"code\" is not a "
           "string. With response body {\"code\":400,\"message\":\"bad\"}."},
      {"message null",
       answer(429, "429 Too Many Requests", R"({"code":"TooManyRequests","message":null})"),
       "BadErrorResponse",
       "429. Error Code: BadErrorResponse. Opc request id: " + std::string(kRequestId) +
           ". Message: Failed to parse json from response body due to: member \"message\" is not "
           "a string. With response body {\"code\":\"TooManyRequests\",\"message\":null}."},
      {"empty body", answer(401, "401 Unauthorized", ""), "BadErrorResponse",
       "401. Error Code: BadErrorResponse. Opc request id: " + std::string(kRequestId) +
           ". Message: Failed to parse json from response body due to: parse error at line 1, "
           "column 1: syntax error while parsing value - unexpected end of input; expected '[', "
           "'{', or a literal. With response body ."},
  };
  for (const auto& c : cases) {
    const ApiError error = makeApiError(c.response, launchContext());
    EXPECT_EQ(error.code, c.code) << c.name;
    const auto lines = linesOf(error.text());
    ASSERT_EQ(lines.size(), 9u) << c.name;
    EXPECT_EQ(lines[0], std::string(kStart) + std::string(c.firstLine)) << c.name;
  }
}

// A proxy's or server's page of several megabytes must not become a log line of that size.
TEST(ApiError, LongUnparseableBodiesAreQuotedByTheirStartAndLength) {
  struct Case {
    const char* name;
    std::string body;
    std::string quoted;
  };
  const std::string kilobytes(4096, '<');
  const std::string cutBeforeAccent = std::string(4095, '<') + "\xc3\xa9";  // é spans the limit
  const Case cases[] = {
      {"exactly at the limit: whole", kilobytes, kilobytes},
      {"2 MiB", kilobytes + std::string(2 * 1024 * 1024 - 4096, 'x'),
       kilobytes + "... (2097152 bytes in all)"},
      {"a character across the limit is left out whole", cutBeforeAccent + "tail",
       std::string(4095, '<') + "... (4101 bytes in all)"},
  };
  for (const auto& c : cases) {
    const ApiError error = makeApiError(answer(502, "502 Bad Gateway", c.body), launchContext());
    EXPECT_EQ(error.message,
              "Failed to parse json from response body due to: parse error at line 1, column 1: "
              "syntax error while parsing value - invalid literal; last read: '<'. With response "
              "body " +
                  c.quoted + ".")
        << c.name;
  }
}

TEST(ApiError, LineBreaksInTheMessageAddLinesOfTheirOwn) {
  const auto lines =
      linesOf(makeApiError(answer(400, "400 Bad Request",
                                  R"({"code":"InvalidParameter","message":"shape\nis not valid"})"),
                           launchContext())
                  .text());
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_TRUE(lines[0].ends_with("Message: shape")) << lines[0];
  EXPECT_EQ(lines[1], "is not valid");
  EXPECT_EQ(lines[2], "Operation Name: LaunchInstance");
}

TEST(ApiError, TimestampComesFromTheDateHeaderElseTheLocalTimeOfReceipt) {
  const testing::LocalZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  struct Case {
    std::optional<std::string> date;
    std::string_view line;
  };
  const Case cases[] = {
      {"Tue, 14 May 2024 09:05:00 GMT", "Timestamp: 2024-05-14 09:05:00 +0000 GMT"},
      {"Sat, 4 May 2024 09:05:00 GMT", "Timestamp: 2024-05-04 09:05:00 +0000 GMT"},
      {"Tuesday, 14-May-24 09:05:00 GMT", "Timestamp: 2024-05-14 09:05:00 +0000 GMT"},
      {"Tue May 14 09:05:00 2024", "Timestamp: 2024-05-14 09:05:00 +0000 UTC"},
      {"2024-05-14T09:05:00Z", "Timestamp: 2024-05-14 09:05:00 +0000 UTC"},
      {"2024-05-14T11:05:00.125+02:00", "Timestamp: 2024-05-14 11:05:00.125 +0200 +0200"},
      {"the day after tomorrow", "Timestamp: 2025-01-31 10:42:05 +0100 CET"},
      {std::nullopt, "Timestamp: 2025-01-31 10:42:05 +0100 CET"},
  };
  for (const auto& c : cases) {
    std::vector<HttpHeader> headers = {{"opc-request-id", "r"}};
    if (c.date) headers.push_back({"date", *c.date});
    const ApiError error =
        makeApiError(answer(500, "500 Internal Server Error", "{}", headers), launchContext());
    EXPECT_EQ(linesOf(error.text())[2], c.line) << c.date.value_or("<no Date>");
  }
}

TEST(TroubleshootingLink, NamesStatusTwiceAndTheCodeInLowerCase) {
  EXPECT_EQ(troubleshootingLink(429, "TooManyRequests"),
            "https://docs.oracle.com/iaas/Content/API/References/"
            "apierrors.htm#apierrors_429__429_toomanyrequests");
  EXPECT_EQ(troubleshootingLink(502, "BadErrorResponse"),
            "https://docs.oracle.com/iaas/Content/API/References/"
            "apierrors.htm#apierrors_502__502_baderrorresponse");
}

TEST(IsErrorStatus, HoldsFrom400To599) {
  for (const int status : {400, 401, 404, 429, 500, 599}) EXPECT_TRUE(isErrorStatus(status));
  for (const int status : {0, 100, 200, 204, 304, 399, 600}) EXPECT_FALSE(isErrorStatus(status));
}

}  // namespace
}  // namespace oci
