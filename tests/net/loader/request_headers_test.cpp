// The request header builder on its own: what it refuses (and names), what it drops silently without a
// refusal path, how a filter replaces the reserved list, and the content type's default and override.
#include "net/loader/request_headers.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace coreplayer {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The refused text, as a thrown error would carry it.
std::string refusalOf(const std::optional<std::string>& type, const Pairs& pairs,
                      const HeaderFilter& filter = {}) {
  try {
    buildHttpHeaders(
        type, pairs, [](const std::string& refused) { throw std::runtime_error(refused); }, filter);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "<none>";
}

TEST(RequestHeaders, RefusedNamesValuesAndContentTypesAreNamed) {
  struct Case {
    std::optional<std::string> type;
    Pairs pairs;
    const char* refused;
  } cases[] = {
      {std::nullopt, {{"X-A", "caf\xc3\xa9"}}, "caf\xc3\xa9"},
      {std::nullopt, {{"X-A", "line\r\nInjected: 1"}}, "line\r\nInjected: 1"},
      {std::nullopt, {{"X:A", "1"}}, "X:A"},
      {std::nullopt, {{"connection", "close"}}, "connection"},
      {std::nullopt, {{"Sec-Fetch-Site", "none"}}, "Sec-Fetch-Site"},
      {std::nullopt, {{"x_vexil_version", "1"}}, "x-vexil-version"},
      {std::string("text/\x01"), {}, "text/\x01"},
      {std::nullopt, {{"X-A", "1"}, {"", "skipped"}, {"X-B", ""}}, "<none>"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusalOf(c.type, c.pairs), c.refused);
}

TEST(RequestHeaders, WithoutARefusalPathBadPairsAreDroppedAndLaterValuesReplace) {
  RequestHeaderText t = buildHttpHeaders(std::nullopt, {{"Host", "x"}, {"X-A", "1"}, {"X-A", "2"}}, {}, {});
  EXPECT_EQ(t.text, "application/x-www-form-urlencoded\r\nX-A: 2\r\n");
  EXPECT_FALSE(t.contentTypeGiven);
}

TEST(RequestHeaders, AFilterReplacesTheReservedListAndAContentTypeHeaderTheType) {
  HeaderFilter dropCookie = [](const std::string& name) { return name == "Cookie"; };
  EXPECT_EQ(refusalOf(std::nullopt, {{"Host", "h"}}, dropCookie), "<none>");
  RequestHeaderText t =
      buildHttpHeaders(std::string("text/plain"),
                       {{"Host", "h"}, {"Cookie", "c"}, {"content-type", "text/xml"}}, {}, dropCookie);
  EXPECT_EQ(t.text, "text/xml\r\nHost: h\r\n");
  EXPECT_TRUE(t.contentTypeGiven);
}

}  // namespace
}  // namespace coreplayer
