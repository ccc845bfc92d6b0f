/*
 * Pins the exact text the JSON writer produces. Text escaping and float formatting are checked row
 * by row through the free functions jsonString and jsonFloat32, while whole documents are built by
 * chained JsonWriter calls that end in take(), which yields either the text or an error. Each
 * table row prints its expected JSON on failure, so a broken row names itself.
 */
#include "base/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace oci {
namespace {

TEST(JsonWriter, EscapesTextsAsTheLaunchRequestNeeds) {
  struct Case {
    std::string_view text, json;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"ssh-rsa AAAA user@host", R"("ssh-rsa AAAA user@host")"},
      {"a\"b\\c/d", R"("a\"b\\c/d")"},
      {"<script>&amp;", R"("\u003cscript\u003e\u0026amp;")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {std::string_view("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"caf\xc3\xa9 \xe2\x82\xac", "\"caf\xc3\xa9 \xe2\x82\xac\""},
      {"\xe2\x80\xa8|\xe2\x80\xa9", R"("\u2028|\u2029")"},
      {"\xff|\xc3|\xed\xa0\x80", R"("\ufffd|\ufffd|\ufffd\ufffd\ufffd")"},
  };
  for (const auto& c : cases) EXPECT_EQ(jsonString(c.text), c.json) << c.json;
}

TEST(JsonWriter, FloatsAreTheShortestNumeralThatReadsBack) {
  struct Case {
    float value;
    std::string_view json;
  };
  // Rows on both sides of two limits fix where plain digits give way to an exponent: 1e20 is
  // written out in full but 1e21 is not, and 0.000001 stays plain but 1e-7 does not.
  const Case cases[] = {
      {0.0f, "0"},
      {4.0f, "4"},
      {24.0f, "24"},
      {2.5f, "2.5"},
      {1.5f, "1.5"},
      {0.1f, "0.1"},  // not 0.10000000149011612, the double that 0.1f widens to
      {-3.75f, "-3.75"},
      {123456.7f, "123456.7"},
      {1e20f, "100000000000000000000"},
      {1e21f, "1e+21"},
      {1e-6f, "0.000001"},
      {1e-7f, "1e-7"},
      {1.5e-10f, "1.5e-10"},
      {std::numeric_limits<float>::max(), "3.4028235e+38"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
  };
  for (const auto& c : cases) EXPECT_EQ(jsonFloat32(c.value), c.json) << c.json;
}

TEST(JsonWriter, WritesCompactStructuresAndRefusesNonFiniteNumbers) {
  JsonWriter writer;
  writer.beginObject()
      .key("a")
      .beginArray()
      .beginObject()
      .key("x")
      .boolean(true)
      .endObject()
      .integer(-7)
      .endArray()
      .key("b")
      .beginObject()
      .endObject()
      .key("c")
      .float32(4)
      .key("d")
      .string("e")
      .endObject();
  EXPECT_EQ(writer.take().value(), R"({"a":[{"x":true},-7],"b":{},"c":4,"d":"e"})");

  for (const auto& [value, text] : {std::pair{std::nanf(""), "json: unsupported value: NaN"},
                                    std::pair{INFINITY, "json: unsupported value: +Inf"},
                                    std::pair{-INFINITY, "json: unsupported value: -Inf"}}) {
    // A fresh writer for each value keeps one value's error out of the next.
    JsonWriter bad;
    // endObject() is still called after the refused number: the chain carries on, and the error is
    // read from take().
    bad.beginObject().key("ocpus").float32(value).endObject();
    const auto written = bad.take();
    // ASSERT leaves the test here, since error() must not be read from a result that holds a
    // value.
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().message(), text);
  }
}

}  // namespace
}  // namespace oci
