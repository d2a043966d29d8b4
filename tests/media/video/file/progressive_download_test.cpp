// The progressive reader fed by a real download: the platform stream provider of a test player loads an FLV
// file from the loopback HTTP server, and the download client hands its data to the reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/video/file/progressive_download_client.h"
#include "media/video/file/progressive_media_reader.h"
#include "platform/host/net/url_connection.h"
#include "platform/host/runloop/run_loop.h"
#include "player/core/player/async_messages.h"
#include "tests/media/video/file/file_fixtures.h"
#include "tests/media/video/file/recording_stream.h"
#include "tests/player/test_player.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/http_test_server.h"

namespace coreplayer {
namespace {

using namespace readertest;
using tarro::testing::HttpTestServer;
using tarro::testing::TestPlayer;
using tarro::testing::TestPlayerWorld;
using Route = HttpTestServer::Route;

class ProgressiveDownload : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_FALSE(mediaFileFixtures().empty()) << "the fixture script failed";
    file_ = new std::vector<uint8_t>(testaudio::readFile(mediaFileFixtures() + "avc_aac.flv"));
    server_ = new HttpTestServer;
    // 4 KB pieces, the first one after a stall.
    Route whole;
    for (size_t at = 0; at < file_->size(); at += 4096)
      whole.chunk(std::string(file_->begin() + at, file_->begin() + std::min(file_->size(), at + 4096)));
    server_->route("/clip.flv", whole.stallMs(100).delayMs(5));
    // Cut short of its announced length in the middle of the last tag.
    Route cut;
    cut.chunk(std::string(file_->begin(), file_->end()))
        .length(std::to_string(file_->size()))
        .closeAfter(static_cast<long>(file_->size()) - 7);
    server_->route("/cut.flv", cut);
    server_->route("/missing.flv", Route().status(404).chunk("gone"));
    ASSERT_TRUE(server_->start());
  }
  static void TearDownTestSuite() {
    delete server_;
    delete file_;
  }
  void SetUp() override {
    host::net::setLoopbackOnly(true);
    player_ = world_.makePlayer();
  }
  void TearDown() override {
    asyncRegistry().purge(nullptr);
    TestPlayerWorld::destroyPlayer(player_);
    host::net::setLoopbackOnly(false);
  }
  std::vector<Message> download(const std::string& path, std::vector<std::string>* codes,
                                const char* last = "NetStream.Play.Stop") {
    RecordingStream stream;
    ProgressiveMediaReader reader(stream);
    const std::string url = server_->url(path);
    reader.startPlay(url);
    ProgressiveDownloadClient* client = ProgressiveDownloadClient::start(player_, &reader, url);
    EXPECT_NE(client, nullptr);
    const bool stopped = pumpUntil(
        reader, [&] { return stream.raised(last); },
        [&] {
          host::RunLoop::current().runFor(int64_t{2} * 1'000'000);
          player_->processAsyncMessages(1000);
        });
    EXPECT_TRUE(stopped);
    if (!stopped && client) client->cancel();
    *codes = stream.codes();
    return stream.messages();
  }
  static void expectSame(const std::vector<Message>& got, const std::vector<Message>& expected) {
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].type, expected[i].type) << i;
      EXPECT_EQ(got[i].time, expected[i].time) << i;
      EXPECT_EQ(got[i].bytes, expected[i].bytes) << i;
    }
  }

  static std::vector<uint8_t>* file_;
  static HttpTestServer* server_;
  TestPlayerWorld world_;
  TestPlayer* player_ = nullptr;
};

std::vector<uint8_t>* ProgressiveDownload::file_ = nullptr;
HttpTestServer* ProgressiveDownload::server_ = nullptr;

// Tags whose bodies have not arrived wait, without an error; the messages are those of the file.
TEST_F(ProgressiveDownload, AnFlvInPiecesGivesTheFilesMessages) {
  std::vector<std::string> codes;
  const std::vector<Message> got = download("/clip.flv", &codes);
  EXPECT_EQ(codes, (std::vector<std::string>{"NetStream.Play.Start", "NetStream.Play.Stop"}));
  expectSame(got, playedToTheEnd(mediaFileFixtures() + "avc_aac.flv"));
}

// The download ends short of its announced length: the partial last tag (the file's end of sequence) is
// dropped, the reader's own end of sequence follows the last AVC tag, and the stream stops.
TEST_F(ProgressiveDownload, ADownloadCutShortEndsTheStream) {
  std::vector<std::string> codes;
  const std::vector<Message> got = download("/cut.flv", &codes);
  EXPECT_EQ(codes, (std::vector<std::string>{"NetStream.Play.Start", "NetStream.Play.Stop"}));
  std::vector<Message> expected = playedToTheEnd(mediaFileFixtures() + "avc_aac.flv");
  expected.pop_back();
  uint32_t lastAvc = 0;
  for (const Message& m : expected)
    if (m.type == 9) lastAvc = m.time;
  expected.push_back(Message{9, lastAvc + 1, {0x17, 0x02, 0, 0, 0}});
  expectSame(got, expected);
}

// A failed download that delivered nothing ends the stream as not found.
TEST_F(ProgressiveDownload, AFailedDownloadIsNotFound) {
  std::vector<std::string> codes;
  const std::vector<Message> got = download("/missing.flv", &codes, "NetStream.Play.StreamNotFound");
  EXPECT_EQ(codes, (std::vector<std::string>{"NetStream.Play.StreamNotFound"}));
  EXPECT_TRUE(got.empty());
}

}  // namespace
}  // namespace coreplayer
