// Connect URLs: the protocol index of the scheme and the normalisation against the URL of the running movie,
// for a movie from a web host and one from a local file.
#include "net/rtmp/connection/connect_url.h"

#include <gtest/gtest.h>

#include "tests/player/core/string_heap_fixture.h"

namespace coreplayer {
namespace {

using ConnectUrlTest = testing::PageHeapTest;

struct NormalizeCase {
  const char* url;
  const char* fromWeb;    // null: refused
  const char* fromLocal;  // null: refused
};

const NormalizeCase kNormalizeCases[] = {
    // The relative forms get the movie's host, or localhost for a local movie; a port stays after it.
    {"rtmp:/app", "rtmp://example.test/app", "rtmp://localhost/app"},
    {"rtmp:/app/inst", "rtmp://example.test/app/inst", "rtmp://localhost/app/inst"},
    {"rtmp::1936/app", "rtmp://example.test:1936/app", "rtmp://localhost:1936/app"},
    {"  RTMPT:/app", "RTMPT://example.test/app", "RTMPT://localhost/app"},
    {"rtmfp:/app", "rtmfp://example.test/app", "rtmfp://localhost/app"},
    // No "/" after the scheme: only http and https, from a network movie, against the movie's folder.
    {"rtmp:app", nullptr, nullptr},
    {"rtmps::443app", nullptr, nullptr},
    {"http:gateway.php", "http://example.test/dir/gateway.php", nullptr},
    // Nothing after the scheme.
    {"rtmp:", nullptr, nullptr},
    {"http:", nullptr, nullptr},
    // A "//" form is kept as written.
    {"rtmp://media.example.test/live", "rtmp://media.example.test/live", "rtmp://media.example.test/live"},
    {" rtmp://h/a", " rtmp://h/a", " rtmp://h/a"},
    // Without a known scheme the text is a remoting URL: "http:" goes in front.
    {"//gw.example.test/gateway", "http://gw.example.test/gateway", "http://gw.example.test/gateway"},
    {"gateway.php", "http://example.test/dir/gateway.php", nullptr},
    {"/gateway", "http://example.test/gateway", "http://localhost/gateway"},
};

TEST_F(ConnectUrlTest, NormalisesAgainstTheMovieUrl) {
  const UrlResolution web("http://example.test/dir/m.swf", nullptr, false);
  const UrlResolution local("file:///home/user/m.swf", nullptr, false);
  ASSERT_EQ(local.kind, UrlResolution::kLocalFile);
  for (const NormalizeCase& c : kNormalizeCases) {
    for (const auto& [movie, expected] : {std::pair{&web, c.fromWeb}, std::pair{&local, c.fromLocal}}) {
      VexilString out("untouched");
      const bool ok = normalizeConnectUrl(c.url, *movie, &out);
      EXPECT_EQ(ok, expected != nullptr) << c.url << " from " << movie->url.c_str();
      EXPECT_STREQ(out.c_str(), expected ? expected : "untouched") << c.url << " from " << movie->url.c_str();
    }
  }
}

TEST_F(ConnectUrlTest, ProtocolIndexAndDefaultPortFollowTheScheme) {
  const struct {
    const char* url;
    int32_t index;
    int32_t port;
  } cases[] = {
      {"rtmp://h/a", 1, 1935},  {"\t RTMP:/a", 1, 1935},
      {"rtmpt://h/a", 3, 80},   {"RtmpS://h/a", 4, 443},
      {"rtmfp://h/a", 7, 1935}, {"rtmfp:", 7, 1935},
      {"rtmpe://h/a", 2, -1},   {"http://h/gw", 2, -1},
      {"x rtmp://h/a", 2, -1},  {"", 2, -1},
      {nullptr, 2, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(connectProtocolIndex(c.url), c.index) << (c.url ? c.url : "(null)");
    EXPECT_EQ(defaultConnectPort(connectProtocolIndex(c.url)), c.port) << (c.url ? c.url : "(null)");
  }
  for (int32_t index : {5, 6}) EXPECT_EQ(defaultConnectPort(index), -1);
}

}  // namespace
}  // namespace coreplayer
