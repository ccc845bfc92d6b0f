#include "notify/chat_service.h"

#include <gtest/gtest.h>

#include "notify/outcome.h"

namespace oci {
namespace {

TEST(CutToLength, KeepsWholeCharactersAndCountsTheServicesUnits) {
  const std::string euro = "\u20AC";      // 3 bytes, one unit either way
  const std::string face = "\U0001F600";  // 4 bytes, two UTF-16 units
  const std::string ellipsis = "\u2026";
  struct Case {
    std::string_view name;
    std::string text;
    size_t limit;
    LengthUnit unit;
    std::string cut;
  };
  const Case cases[] = {
      {"shorter", "abc", 4, LengthUnit::kCodePoint, "abc"},
      {"exactly the limit", "abcd", 4, LengthUnit::kCodePoint, "abcd"},
      {"one over", "abcde", 4, LengthUnit::kCodePoint, "abc" + ellipsis},
      {"multi-byte characters count once", euro + euro + euro, 3, LengthUnit::kUtf16,
       euro + euro + euro},
      {"cut after a multi-byte character", "a" + euro + euro + "b", 3, LengthUnit::kCodePoint,
       "a" + euro + ellipsis},
      {"an astral character is two UTF-16 units", face + face, 3, LengthUnit::kUtf16,
       face + ellipsis},
      {"and one code point", face + face, 2, LengthUnit::kCodePoint, face + face},
      {"it never splits to fit", "a" + face + "b", 3, LengthUnit::kUtf16, "a" + ellipsis},
      {"an invalid byte counts one",
       "a\xFF"
       "bc",
       3, LengthUnit::kCodePoint, "a\xFF" + ellipsis},
      {"a limit of one", "ab", 1, LengthUnit::kCodePoint, ellipsis},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cutToLength(c.text, c.limit, c.unit), c.cut) << c.name;
  }
}

// The facts stay; only the Markdown marks go.
TEST(PlainMessageText, DropsTheMarkdownOfAnOutcome) {
  Config cfg;
  cfg.Region = "eu-frankfurt-1";
  cfg.Shape = "VM.Standard.A1.Flex";
  cfg.OCPUS = 4;
  cfg.MemoryInGbs = 24;
  EXPECT_EQ(plainMessageText(outcomeMessage(cfg, true, "**Attempts**: 3")),
            "\u2705 OCI Instance Created Successfully!\n\nStatus: Running\n"
            "Region: eu-frankfurt-1\nShape: VM.Standard.A1.Flex\n\nSpecifications:\n"
            "\u2022 OCPUs: 4.0\n\u2022 Memory: 24.0 GB\n\nAttempts: 3");
  // A "-" inside a line is text, and a title without a heading mark stays whole.
  EXPECT_EQ(plainMessageText({"Plain", "a - b\n- c", "", 0}), "Plain\n\na - b\n\u2022 c");
}

TEST(HideWebhookUrl, LeavesOnlySchemeAndHost) {
  struct Case {
    std::string_view url;
    std::string_view shown;  // as the transport writes it in an error: without user information
    std::string_view hidden;
  };
  const Case cases[] = {
      {"https://discord.com/api/webhooks/123/s3cret", "https://discord.com/api/webhooks/123/s3cret",
       "https://discord.com/api/webhooks/<hidden>"},
      {"https://discord.com/api/webhooks/123/s3cret?wait=true",
       "https://discord.com/api/webhooks/123/s3cret?wait=true",
       "https://discord.com/api/webhooks/<hidden>"},
      {"https://hooks.slack.com/services/T0/B0/s3cret",
       "https://hooks.slack.com/services/T0/B0/s3cret", "https://hooks.slack.com/<hidden>"},
      {"https://chat.example:8443/hooks/s3cret", "https://chat.example:8443/hooks/s3cret",
       "https://chat.example:8443/<hidden>"},
      {"https://user:s3cret@chat.example/hooks/s3cret", "https://chat.example/hooks/s3cret",
       "https://chat.example/<hidden>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hiddenWebhookUrl(c.url), c.hidden) << c.url;
    EXPECT_EQ(hideWebhookUrl("POST \"" + std::string(c.url) + "\": failed", c.url),
              "POST \"" + std::string(c.hidden) + "\": failed")
        << c.url;
    const std::string text = hideWebhookUrl("POST \"" + std::string(c.shown) + "\": failed", c.url);
    EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
  }
}

TEST(HideSecret, HidesTheSecretAsItStandsAndAsQuoted) {
  EXPECT_EQ(hideSecret("bot1:a\"b/x and \"bot1:a\\\"b\"", "1:a\"b", "<hidden>"),
            "bot<hidden>/x and \"bot<hidden>\"");
  EXPECT_EQ(hideSecret("nothing here", "", "<hidden>"), "nothing here");
}

}  // namespace
}  // namespace oci
