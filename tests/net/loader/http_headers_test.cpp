// Header texts: the three construction modes, names and values, the simple-header test and the Referer rule.
#include "net/loader/http_headers.h"

#include <gtest/gtest.h>

namespace coreplayer {
namespace {

TEST(HttpHeaders, ConstructionModes) {
  struct Case {
    const char* text;
    int32_t mode;
    const char* expected;  // null: no headers
  } cases[] = {
      {"text/xml", 1, "Content-Type: text/xml\r\n"},
      {"text/xml\r\nA: 1", 2, "A: 1\r\n"},
      {"text/xml\n\nA: 1\n", 2, "A: 1\n"},
      {"text/xml\r\n\r\n", 2, nullptr},
      {"text/xml", 2, nullptr},
      {"A: 1\r", 0, "A: 1\r"},
      {"A: 1", 0, "A: 1\r\n"},
      {"", 0, nullptr},
      {nullptr, 1, nullptr},
      {"A: 1", 3, nullptr},
  };
  for (const Case& c : cases) {
    HttpHeaders headers(c.text, c.mode);
    EXPECT_EQ(headers.hasHeaders(), c.expected != nullptr)
        << (c.text ? c.text : "null") << " mode " << c.mode;
    if (c.expected) EXPECT_STREQ(headers.text(), c.expected);
  }
  HttpHeaders copy = HttpHeaders("A: 1", 0);
  EXPECT_STREQ(copy.text(), "A: 1\r\n");
}

TEST(HttpHeaders, ValuesJoinEveryMatchInTextOrder) {
  HttpHeaders headers("X-Tag: one\r\nOther: z\r\nx-tag:\ttwo\r\nX-Tagged: no\r\n", 0);
  std::string value;
  EXPECT_TRUE(headers.getValue("X-Tag", &value));
  EXPECT_EQ(value, "one, two");
  EXPECT_FALSE(headers.getValue("Missing", &value));
  EXPECT_EQ(value, "");
  // A name must begin a line.
  EXPECT_FALSE(headers.getValue("Tag", &value));
  EXPECT_FALSE(HttpHeaders(nullptr, 0).getValue("A", &value));
}

TEST(HttpHeaders, NamesListOrNothing) {
  auto names = HttpHeaders("A: 1\r\nB-C: 2\n\nD:3\r\n", 0).parseLines();
  ASSERT_TRUE(names.has_value());
  EXPECT_EQ(*names, (std::vector<std::string>{"A", "B-C", "D"}));
  EXPECT_FALSE(HttpHeaders("A: 1\r\nno colon here\r\n", 0).parseLines().has_value());
  EXPECT_FALSE(HttpHeaders(nullptr, 0).parseLines().has_value());
  // The scan for ':' runs past a line without one into the next line.
  auto folded = HttpHeaders("A\r\nB: 1\r\n", 0).parseLines();
  ASSERT_TRUE(folded.has_value());
  EXPECT_EQ(*folded, (std::vector<std::string>{"A\r\nB"}));
}

TEST(HttpHeaders, SimpleHeaderSets) {
  struct Case {
    const char* text;
    bool simple;
    bool multipart;
  } cases[] = {
      {nullptr, true, false},
      {"", true, false},
      {"Content-Type: text/plain;charset=x\r\n", true, false},
      {"Content-Type: text/plainx\r\n", false, false},
      {"content-type:\tAPPLICATION/X-WWW-FORM-URLENCODED\r\n", true, false},
      {"Content-Type: multipart/form-data; boundary=b\r\n", true, true},
      {"Content-Type: text/plain\xC3\xA9\r\n", true, false},
      {"Content-Type: application/json\r\n", false, false},
      {"Accept: */*\r\n\r\nAccept-Language: en\nContent-Language: de\r\n", true, false},
      {"Accept: */*\r\nX-Custom: 1\r\n", false, false},
      {"Acceptable: 1\r\n", false, false},
  };
  for (const Case& c : cases) {
    bool multipart = !c.multipart;
    EXPECT_EQ(isSimpleHeaderSet(c.text, &multipart), c.simple) << (c.text ? c.text : "null");
    if (c.simple) EXPECT_EQ(multipart, c.multipart) << c.text;
  }
}

TEST(HttpHeaders, RefererRule) {
  struct Case {
    const char* request;
    const char* referer;
    bool forwarded;
  } cases[] = {
      {"https://a.example/x", "https://b.example/page", true},
      {"HTTPS://a.example/x", "Https://b.example/page", true},
      {"http://a.example/x", "https://b.example/page", false},
      {"https://a.example/x", "http://b.example/page", true},
      {"http://a.example/x", "http://b.example/page", true},
      {"http://a.example/x", "app:/main.swf", true},
      {"http://a.example/x", "app-storage:/x", true},
      {"http://a.example/x", "file:///home/page.swf", false},
      {"https://a.example/x", "file:///home/page.swf", false},
      {"http://a.example/x", nullptr, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mayForwardReferer(c.request, c.referer), c.forwarded)
        << c.request << " from " << (c.referer ? c.referer : "null");
  }
}

}  // namespace
}  // namespace coreplayer
