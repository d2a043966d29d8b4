// The URL text operations: ".." segments collapsed and detected, escapes of '.' and '/', default ports,
// non-ASCII bytes, the comparison form of local URLs and escaped spaces.
#include "net/url/url_text.h"

#include <gtest/gtest.h>

#include <string>

namespace coreplayer {
namespace {

TEST(UrlText, CollapsesDotDotSegments) {
  struct Case {
    const char* url;
    const char* result;  // null: refused
  } cases[] = {
      {"http://h/a/../b", "http://h/b"},
      {"http://h/../b", nullptr},
      {"http://h/a/%2e%2e/b", "http://h/b"},
      {"http://h/a/.%2E/b", "http://h/b"},
      {"http://h/./b", "http://h/./b"},
      {"http://h/a/b/../../c?x=/../y", "http://h/c?x=/../y"},  // the query is left alone
      {"http://h/a/...", "http://h/a/..."},
      {"http://h/a/..", "http://h"},
      {"http://h/a/%2e%2e%2e/b", "http://h/a/%2e%2e%2e/b"},
      {"h/a/../b", nullptr},
  };
  for (const Case& c : cases) {
    VexilString out;
    bool ok = collapseDotDotSegments(c.url, &out);
    EXPECT_EQ(ok, c.result != nullptr) << c.url;
    if (ok && c.result) {
      EXPECT_STREQ(out.c_str(), c.result) << c.url;
    }
  }
  std::string many = "http://h";
  for (int i = 0; i < 99; i++) many += "/s";
  VexilString out;
  EXPECT_FALSE(collapseDotDotSegments(many.c_str(), &out));
  many.resize(many.size() - 2);
  EXPECT_TRUE(collapseDotDotSegments(many.c_str(), &out));
}

TEST(UrlText, FindsDotDotSegmentsInEverySpelling) {
  struct Case {
    const char* text;
    bool strict;
    bool found;
  } cases[] = {
      {"/a/../b", true, true},
      {"/a/%2e%2E/b", true, true},
      {"/a/%c0%ae%c0%ae/b", true, true},
      {"/a/%C0%AE.", true, true},
      {"/a/%u002e%U002E/b", true, true},
      {"/a%2f..%5cb", true, true},
      {"\\..\\", true, true},
      {"/a/b?x=..", true, false},
      {"/a/b?x=/../", true, false},
      {"/a/.../b", true, false},
      {"/a/..b", true, false},
      {"/a/%2e%2", true, false},
      {"http://h/a/../b", false, false},  // the scheme and the host count as two real segments
      {"http://h/../b", false, false},
      {"http://h/../../b", false, true},
      {"a/../../x", false, true},
      {"/a/b?x=/../..", false, true},  // without strict the query is scanned too
      {"./../", false, true},
      {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hasDotDotSegment(c.text, c.strict), c.found) << c.text << (c.strict ? " strict" : "");
  }
  EXPECT_FALSE(hasDotDotSegment(nullptr, true));
}

TEST(UrlText, DecodesDotAndSlashEscapes) {
  VexilString out;
  decodeDotAndSlashEscapes("a%2e%2E%2f%2Fb%20%2", &out);
  EXPECT_STREQ(out.c_str(), "a..//b%20%2");
}

TEST(UrlText, StripsDefaultPorts) {
  struct Case {
    const char* url;
    const char* result;
  } cases[] = {
      {"http://h:80/x", "http://h/x"},        {"http://h/x", "http://h/x"},
      {"https://h:443/x?q", "https://h/x?q"}, {"https://h:80/x", "https://h:80/x"},
      {"http://h:8080/x", "http://h:8080/x"}, {"ftp://h:80/x", "ftp://h:80/x"},
  };
  for (const Case& c : cases) {
    VexilString out;
    stripDefaultPort(c.url, &out);
    EXPECT_STREQ(out.c_str(), c.result) << c.url;
  }
}

TEST(UrlText, NonAsciiBeforeTheQuery) {
  EXPECT_TRUE(hasNonAsciiBeforeQuery("http://h/caf\xc3\xa9"));
  EXPECT_FALSE(hasNonAsciiBeforeQuery("http://h/x?caf\xc3\xa9"));
  EXPECT_FALSE(hasNonAsciiBeforeQuery(nullptr));
}

TEST(UrlText, ComparisonFormOfLocalUrls) {
  struct Case {
    const char* url;
    const char* form;
  } cases[] = {
      {"FILE:///C:\\Dir\\\\\\\\x.swf?q", "file:///C:/Dir/x.swf"},
      {"file:////Server/x#f", "file:////Server/x"},
      {"File://Host//a%2F%2fb", "file://Host/a/b"},
      {"C:\\Dir\\\\x", "C:\\Dir\\x"},
      {"\\\\Srv\\%5c\\x", "\\\\Srv\\x"},
      {"HTTP://H//x", "http://H/x"},
      {"rel//a", "rel/a"},
  };
  for (const Case& c : cases) {
    VexilString out;
    EXPECT_TRUE(toComparisonForm(c.url, &out));
    EXPECT_STREQ(out.c_str(), c.form) << c.url;
  }
  VexilString out;
  EXPECT_FALSE(toComparisonForm(nullptr, &out));
}

TEST(UrlText, EscapesSpacesAndTrims) {
  EXPECT_STREQ(escapeSpacesAndTrim("  a b\t").c_str(), "a%20b");
  EXPECT_STREQ(escapeSpacesAndTrim("\r\n x  y \n").c_str(), "x%20%20y");
  VexilString blank = escapeSpacesAndTrim("   ");
  EXPECT_FALSE(blank.isUnset());
  EXPECT_EQ(blank.length(), 0);
  EXPECT_TRUE(escapeSpacesAndTrim(nullptr).isUnset());
}

}  // namespace
}  // namespace coreplayer
