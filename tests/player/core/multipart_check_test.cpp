#include "player/core/net/multipart_check.h"

#include <gtest/gtest.h>

#include <string>

using namespace coreplayer;

namespace {

const char* kType = "multipart/form-data; boundary=XyZ";

std::string field(const std::string& headers, const std::string& value) {
  return "--XyZ\r\n" + headers + "\r\n" + value + "\r\n";
}

// Two plain fields and the closing delimiter, with a header line that can be replaced.
std::string form(const std::string& firstHeaders = "Content-Disposition: form-data; name=\"a\"\r\n") {
  return "preamble\r\n" + field(firstHeaders, "1") +
         field("Content-Disposition: form-data; name=\"b\"\r\n", "two words") + "--XyZ--\r\nepilogue";
}

bool refused(const std::string& body, const char* type = kType) {
  return isRefusedMultipartBody(type, body.data(), body.size());
}

}  // namespace

TEST(MultipartCheck, PlainFormFieldsPassAndNonMultipartIsNotInspected) {
  EXPECT_FALSE(refused(form()));
  EXPECT_FALSE(refused("anything\nat all", "text/plain"));
  EXPECT_FALSE(isRefusedMultipartBody(nullptr, "", 0));  // an empty body is never refused
  EXPECT_TRUE(refused("x", ""));
  EXPECT_TRUE(isRefusedMultipartBody(kType, nullptr, 3));
  EXPECT_TRUE(refused("no delimiters at all"));
}

TEST(MultipartCheck, PartRefusals) {
  struct Case {
    const char* what;
    std::string headers;
    bool refused;
  } cases[] = {
      {"file name", "Content-Disposition: form-data; name=\"a\"; FileName=\"x.txt\"\r\n", true},
      {"nested multipart", "Content-Type: multipart/mixed; boundary=q\r\n", true},
      {"bare LF", "Content-Disposition: form-data; name=\"a\"\n", true},
      {"bare LF between lines", "Content-Type: text/plain\nContent-Disposition: form-data; name=\"a\"\r\n",
       true},
      {"line without colon", "Content-Type: text/plain\r\nnot a header\r\n", true},
      {"folded line", "Content-Disposition: form-data;\r\n name=\"a\"\r\n", false},
      {"folded file name", "Content-Disposition: form-data;\r\n\tfilename=\"a\"\r\n", true},
      {"no headers", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(refused(form(c.headers)), c.refused) << c.what;
}

TEST(MultipartCheck, DelimiterLines) {
  std::string body = form();
  std::string blanks = body;
  blanks.replace(blanks.find("--XyZ\r\n"), 7, "--XyZ \t\r\n");
  EXPECT_FALSE(refused(blanks));  // blanks before the line end are fine
  std::string extra = body;
  extra.replace(extra.find("--XyZ\r\n"), 7, "--XyZ junk\r\n");
  EXPECT_TRUE(refused(extra));
  std::string inside = body;
  inside.replace(inside.find("two words"), 9, "two --XyZ words");
  EXPECT_TRUE(refused(inside));
  std::string closingText = body;
  closingText.replace(closingText.find("--XyZ--\r\n"), 9, "--XyZ-- tail\r\n");
  EXPECT_TRUE(refused(closingText));

  // A boundary of dashes alone: its own closing line holds it again one byte in.
  std::string dashes = "\r\n------\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--------\r\n";
  EXPECT_FALSE(refused(dashes, "multipart/form-data; boundary=----"));
}

TEST(MultipartCheck, Boundaries) {
  struct Case {
    std::string type;
    int32_t result;
    std::string boundary;
  } cases[] = {
      {"multipart/form-data; boundary=abc", 1, "abc"},
      {"multipart/form-data;BOUNDARY = a.b-c;charset=x", 1, "a.b-c"},
      {"multipart/form-data; boundary=\"a b:c\"", 1, "a b:c"},
      {"multipart/form-data; boundary=\"ab \"", 0, "ab "},
      {"multipart/form-data; boundary=" + std::string(70, 'q'), 1, std::string(70, 'q')},
      {"multipart/form-data; boundary=" + std::string(71, 'q'), 0, ""},
      {"multipart/form-data", 0, ""},
  };
  for (const auto& c : cases) {
    std::string b;
    EXPECT_EQ(parseMultipartBoundary(c.type.c_str(), &b), c.result) << c.type;
    if (c.result == 1) {
      EXPECT_EQ(b, c.boundary) << c.type;
    }
  }
  std::string longType = "multipart/form-data; boundary=" + std::string(71, 'q');
  EXPECT_TRUE(refused(form(), longType.c_str()));
  EXPECT_TRUE(refused(form(), "multipart/form-data; boundary=\"XyZ \""));
}
