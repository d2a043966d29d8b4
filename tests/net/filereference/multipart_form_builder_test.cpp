// The multipart body of an upload: the boundary of the clock, the body byte for byte, the posted variables
// that make parts, names that cannot break out of their header, and the file read in 32 KiB blocks.
#include "net/filereference/multipart_form_builder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/host/files/file_manager.h"

namespace coreplayer {
namespace {

namespace fs = std::filesystem;

// Boundaries worked out by hand from the mixing rule.
TEST(MultipartFormBuilder, TheBoundaryComesFromTheClockAndIsKept) {
  struct Case {
    int32_t clock;
    const char* boundary;
  };
  for (const Case& c : {Case{0, "----------Ij5KM7Ef1Ij5KM7cH2cH2Ij5Ef1Ef1"},
                        Case{123456, "----------ei4KM7cH2cH2ae0cH2KM7GI3gL6Ij5"}}) {
    MultipartFormBuilder first(nullptr), second(nullptr);
    first.makeBoundary(c.clock);
    second.makeBoundary(c.clock);
    EXPECT_EQ(first.boundary(), c.boundary);
    EXPECT_EQ(second.boundary(), first.boundary()) << "the same millisecond, the same boundary";
    first.makeBoundary(c.clock + 1);
    EXPECT_EQ(first.boundary(), c.boundary) << "a builder keeps its first boundary";
  }
}

TEST(MultipartFormBuilder, TheBodyWithoutVariablesHasThreePartsAndEndsWithTheClosingDelimiter) {
  MultipartFormBuilder b(nullptr);
  b.makeBoundary(0);
  b.setMultipartContentType();
  b.appendHeaderLines("\r\nX-One: 1");
  b.buildHead("photo.jpg", "", "Filedata", 10, false);
  b.buildTail();
  const std::string d = "------------Ij5KM7Ef1Ij5KM7cH2cH2Ij5Ef1Ef1";
  EXPECT_EQ(b.contentType(),
            "multipart/form-data; boundary=----------Ij5KM7Ef1Ij5KM7cH2cH2Ij5Ef1Ef1\r\nX-One: 1");
  EXPECT_EQ(b.head(), d + "\r\nContent-Disposition: form-data; name=\"Filename\"\r\n\r\nphoto.jpg\r\n" + d +
                          "\r\nContent-Disposition: form-data; name=\"Filedata\"; filename=\"photo.jpg\"\r\n"
                          "Content-Type: application/octet-stream\r\n\r\n");
  EXPECT_EQ(
      b.tail(),
      "\r\n" + d + "\r\nContent-Disposition: form-data; name=\"Upload\"\r\n\r\nSubmit Query\r\n" + d + "--");
}

// Pairs with an empty name or value, and empty pairs, make no part; escapes are sent decoded.
TEST(MultipartFormBuilder, PostedVariablesWithANameAndAValueMakeParts) {
  MultipartFormBuilder b(nullptr);
  b.makeBoundary(0);
  b.buildHead("f", "a=1&&b=&=c&d=%41%20b&e", "Filedata", 10, false);
  const std::string d = "------------Ij5KM7Ef1Ij5KM7cH2cH2Ij5Ef1Ef1\r\n";
  const std::string part = "Content-Disposition: form-data; name=";
  EXPECT_EQ(b.head(), d + part + "\"Filename\"\r\n\r\nf\r\n" + d + part + "\"a\"\r\n\r\n1\r\n" + d + part +
                          "\"d\"\r\n\r\nA b\r\n" + d + part + "\"Filedata\"; filename=\"f\"\r\n" +
                          "Content-Type: application/octet-stream\r\n\r\n");
}

// A quotation mark, CR or LF in a name or the file name could close its quotes or add a header line: in the
// header positions they are written %22, %0D and %0A.
TEST(MultipartFormBuilder, NamesCannotLeaveTheirHeaderPosition) {
  MultipartFormBuilder b(nullptr);
  b.makeBoundary(0);
  b.buildHead("a\"b\r\n.txt", "v%22%0D%0AX%3A%20y=1", "F\"\r\nContent-Type: text/html", 10, false);
  const std::string& head = b.head();
  EXPECT_NE(head.find("name=\"v%22%0D%0AX: y\"\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("name=\"F%22%0D%0AContent-Type: text/html\"; filename=\"a%22b%0D%0A.txt\"\r\n"),
            std::string::npos)
      << head;
  EXPECT_EQ(head.find("\r\nContent-Type: text/html"), std::string::npos) << "no header line was added";
}

TEST(MultipartFormBuilder, TheFileIsReadInBlocksOfAtMost32KiB) {
  const fs::path path = fs::temp_directory_path() / ("multipart-" + std::to_string(getpid()) + ".bin");
  std::string content(70000, '\0');
  for (size_t i = 0; i < content.size(); i++) content[i] = char(i * 31);
  std::ofstream(path, std::ios::binary) << content;
  host::CTFileManager files{std::string()};
  MultipartFormBuilder b(&files);
  EXPECT_FALSE(b.openSourceFile((path.string() + ".missing")));
  ASSERT_TRUE(b.openSourceFile(path.string()));
  ASSERT_TRUE(b.allocateBuffer(content.size()));
  std::string sent;
  uint64_t remaining = content.size();
  std::vector<uint64_t> blocks;
  while (remaining > 0) {
    const uint64_t n = b.readChunk(remaining);
    ASSERT_GT(n, 0u);
    blocks.push_back(n);
    // Half of the block goes at first; the rest is answered again by the next call.
    const uint64_t half = (n + 1) / 2;
    sent.append(reinterpret_cast<const char*>(b.chunk()), size_t(half));
    b.sent(half);
    ASSERT_EQ(b.readChunk(remaining - half), n - half);
    sent.append(reinterpret_cast<const char*>(b.chunk()), size_t(n - half));
    b.sent(n - half);
    remaining -= n;
  }
  EXPECT_EQ(blocks, (std::vector<uint64_t>{32768, 32768, 4464}));
  EXPECT_EQ(sent, content);
  EXPECT_EQ(b.readChunk(1), 0u) << "the end of the file";
  fs::remove(path);
}

}  // namespace
}  // namespace coreplayer
