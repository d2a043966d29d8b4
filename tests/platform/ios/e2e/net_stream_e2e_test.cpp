// NetStream end to end: the probe program (the shell's probe program, which links the NetStream movie's
// block, tests/platform/ios/e2e/net_stream_movie/) runs a bare movie headless on the virtual clock; the
// movie plays the FLV or MP4 file (or the download) its invoke event names into a Video through a
// NetConnection connected to null, and traces each netStatus code and each onMetaData's size. The stream's
// threads (the reader, the feeder and the decoder's workers) hold the virtual clock while they work, so two
// runs of a file trace the same statuses in the same order, draw the same frames and write the same sound.
// The pictures are compared with ffmpeg's decode of the same file, the sound with the file's tone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "netstream_movie/netstream_movie_natives.h"
#include "platform/host/capture/capture_device.h"
#include "tests/media/codecs/av_decode.h"
#include "tests/platform/ios/e2e/tarro_process.h"
#include "tests/render/soft/png_image.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/document_movie.h"
#include "tests/support/flv_tags.h"
#include "tests/support/http_test_server.h"
#include "tests/support/nginx_rtmp_server.h"
#include "tests/support/python_server.h"
#include "tools/bundle/bundle_writer.h"

namespace tarro::e2e {
namespace {

using tarro::testing::HttpTestServer;

// The fixtures' pictures (64 x 48), which the movie's Video shows one to one at the stage's origin.
constexpr int kPictureW = 64, kPictureH = 48;
constexpr size_t kPictureBytes = size_t(kPictureW) * kPictureH * 3;
// The mixer's output in the WAV file: 16-bit stereo at 44.1 kHz after a 44-byte header.
constexpr double kWavRate = 44100;

// 24-bit RGB pictures of kPictureW x kPictureH, row by row.
using Picture = std::vector<uint8_t>;

// The Video's area of a presented frame.
Picture videoArea(const coreplayer::PngImage& image) {
  Picture area;
  for (int y = 0; y < kPictureH; y++)
    for (int x = 0; x < kPictureW; x++) {
      const uint32_t c = image.argb[size_t(y) * size_t(image.width) + size_t(x)];
      area.insert(area.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    }
  return area;
}

// Where a run's frame stands against the peer's pictures: the closest one and how close it is.
struct Match {
  size_t picture = 0;
  double db = 0;
};

// The channel of the WAV's frames as samples.
std::vector<int16_t> wavChannel(const std::string& wav, int channel) {
  std::vector<int16_t> samples;
  for (size_t at = 44 + size_t(channel) * 2; at + 2 <= wav.size(); at += 4) {
    int16_t v;
    std::memcpy(&v, wav.data() + at, 2);
    samples.push_back(v);
  }
  return samples;
}

// The RMS level in dB of full scale of each 100 ms window of the samples.
std::vector<double> windowLevels(const std::vector<int16_t>& samples, double rate) {
  const size_t window = size_t(rate / 10);
  std::vector<double> levels;
  for (size_t at = 0; at + window <= samples.size(); at += window) {
    double sum = 0;
    for (size_t i = at; i < at + window; i++) sum += double(samples[i]) * samples[i];
    levels.push_back(10 * std::log10(std::max(sum / double(window), 1e-9) / (32768.0 * 32768.0)));
  }
  return levels;
}

// The middle value of the levels of the windows that hold sound (above -60 dB), -200 when none do.
double heardLevel(const std::vector<double>& levels) {
  std::vector<double> heard;
  for (double l : levels)
    if (l > -60) heard.push_back(l);
  if (heard.empty()) return -200;
  std::sort(heard.begin(), heard.end());
  return heard[heard.size() / 2];
}

class NetStreamE2E : public ScratchTest {
 protected:
  NetStreamE2E() { program = TARRO_PROBE_EXE; }
  // The stream fixtures, written once for the suite by the stream tests' committed script.
  static void SetUpTestSuite() {
    fixtures_ =
        new fs::path(fs::temp_directory_path() / ("tarro_stream_fixtures_" + std::to_string(getpid())));
    fs::create_directories(*fixtures_);
    made_ = std::system(("sh " TARRO_STREAM_FIXTURE_SCRIPT " " + fixtures_->string()).c_str()) == 0;
    if (!made_) return;
    // The FLV served in 4 KB pieces, 60 ms apart, the first after a stall.
    const std::string file = readFile(*fixtures_ / "tone_mp3.flv");
    HttpTestServer::Route pieces;
    for (size_t at = 0; at < file.size(); at += 4096) pieces.chunk(file.substr(at, 4096));
    server_ = new HttpTestServer;
    server_->route("/clip.flv", pieces.stallMs(200).delayMs(60));
    server_->route("/missing.flv", HttpTestServer::Route().status(404).chunk("gone"));
    // The MP4 cut into an HTTP live stream of one-second segments by ffmpeg's segmenter.
    const fs::path hls = *fixtures_ / "hls";
    fs::create_directories(hls);
    if (testaudio::run("ffmpeg -nostdin -hide_banner -loglevel error -y -i '" +
                       (*fixtures_ / "tone_aac.mp4").string() +
                       "' -c copy -f hls -hls_time 1 -hls_list_size 0 -hls_segment_filename '" +
                       (hls / "seg%d.ts").string() + "' '" + (hls / "live.m3u8").string() + "'")) {
      server_->route("/hls/live.m3u8", HttpTestServer::Route().chunk(readFile(hls / "live.m3u8")));
      for (; fs::exists(hls / ("seg" + std::to_string(segments_) + ".ts")); ++segments_) {
        const std::string name = "seg" + std::to_string(segments_) + ".ts";
        server_->route("/hls/" + name, HttpTestServer::Route().chunk(readFile(hls / name)));
      }
    }
    served_ = server_->start();
  }
  static void TearDownTestSuite() {
    delete server_;
    fs::remove_all(*fixtures_);
    delete fixtures_;
  }

  // The fixture's pictures as ffmpeg decodes them, converted to RGB with the BT.601 video-range matrix.
  static std::vector<Picture> peerPictures(const std::string& fixture) {
    const fs::path rgb = *fixtures_ / (fixture + ".rgb");
    std::vector<Picture> pictures;
    if (!testaudio::run("ffmpeg -nostdin -hide_banner -loglevel error -y -threads 1 -i '" +
                        (*fixtures_ / fixture).string() +
                        "' -f rawvideo -pix_fmt rgb24 -sws_flags neighbor+accurate_rnd+full_chroma_int '" +
                        rgb.string() + "'"))
      return pictures;
    const std::string bytes = readFile(rgb);
    for (size_t at = 0; at + kPictureBytes <= bytes.size(); at += kPictureBytes)
      pictures.emplace_back(bytes.begin() + long(at), bytes.begin() + long(at + kPictureBytes));
    return pictures;
  }
  // Each written frame of the run (frame-000001.png on) against the peer's pictures.
  std::vector<Match> matchFrames(const std::string& frames, const std::vector<Picture>& peer) {
    std::vector<Match> matches;
    for (int n = 1;; n++) {
      char name[32];
      std::snprintf(name, sizeof name, "frame-%06d.png", n);
      coreplayer::PngImage image;
      if (!coreplayer::readPng((dir / frames / name).string(), &image)) break;
      if (image.width < kPictureW || image.height < kPictureH) break;
      const Picture area = videoArea(image);
      Match best;
      for (size_t i = 0; i < peer.size(); i++) {
        const double db = testvideo::psnr(peer[i].data(), area.data(), kPictureBytes);
        if (db > best.db) best = {i, db};
      }
      matches.push_back(best);
    }
    return matches;
  }
  // From the first frame that shows a picture on, every frame shows one of the peer's pictures within
  // `minDb`, never an earlier one than the frame before; the number of different pictures shown.
  static size_t expectPicturesInOrder(const std::vector<Match>& matches, double minDb) {
    size_t first = 0;
    while (first < matches.size() && matches[first].db < minDb) first++;
    EXPECT_LT(first, matches.size()) << "no frame shows a picture of the file";
    std::set<size_t> shown;
    for (size_t n = first; n < matches.size(); n++) {
      EXPECT_GE(matches[n].db, minDb) << "frame " << n + 1 << " against picture " << matches[n].picture;
      if (n > first) EXPECT_GE(matches[n].picture, matches[n - 1].picture) << "frame " << n + 1;
      shown.insert(matches[n].picture);
    }
    return shown.size();
  }
  // The level of the fixture's own sound as ffmpeg decodes it, in the form the WAV holds it.
  static double peerLevel(const std::string& fixture) {
    const fs::path pcm = *fixtures_ / (fixture + ".pcm");
    if (!testaudio::run("ffmpeg -nostdin -hide_banner -loglevel error -y -threads 1 -i '" +
                        (*fixtures_ / fixture).string() + "' -f s16le -ac 2 -ar 44100 '" + pcm.string() +
                        "'"))
      return -300;
    return heardLevel(windowLevels(wavChannel(std::string(44, '\0') + readFile(pcm), 0), kWavRate));
  }
  // The 1 kHz tone is heard in every window of the WAV that holds sound, above its neighbours.
  static void expectTone(const std::string& wav) {
    const std::vector<int16_t> left = wavChannel(wav, 0);
    const size_t window = size_t(kWavRate / 10);
    size_t heard = 0;
    for (size_t at = 0; at + window <= left.size(); at += window) {
      const std::vector<int16_t> part(left.begin() + long(at), left.begin() + long(at + window));
      if (heardLevel(windowLevels(part, kWavRate)) < -40) continue;
      heard++;
      EXPECT_TRUE(testaudio::toneDominates(part, 0, 1, kWavRate, 1000, 100, 20)) << "window at " << at;
    }
    EXPECT_GT(heard, 5u) << "the tone is heard";
  }

  struct Played {
    std::vector<std::string> traced;
    std::string hashes;
    std::string sound;
  };
  // The movie run for `frames` frames playing the fixture, with the movie's commands ("name frame value"
  // each); its trace lines, frame hashes and sound.
  // `fixture` is a file of the fixtures or a URL; with `frameDir` the frames are written there as well.
  Played play(const std::string& fixture, int frames, const std::string& name,
              const std::vector<std::string>& commands = {}, bool frameDir = false,
              const char* documentClass = "netstreamtest.StreamMovie") {
    // In a bundle the movie plays on the default device: its stage is that screen's, shown one to one.
    const std::vector<uint8_t> movie =
        bundleFiles.empty() ? support::documentMovie(netstream_movie::record, documentClass)
                            : support::documentMovie(netstream_movie::record, documentClass, 23, 375, 667);
    std::ofstream(dir / "stream.swf", std::ios::binary)
        .write(reinterpret_cast<const char*>(movie.data()), std::streamsize(movie.size()));
    // With files for the bundle, the movie runs in a bundle of its own that holds them as well.
    std::string content = (dir / "stream.swf").string();
    if (!bundleFiles.empty()) {
      std::string error;
      fs::remove_all(dir / "bundle");
      fs::create_directories(dir / "bundle");
      EXPECT_TRUE(tarro::bundle::writeMovieBundle(content, (dir / "bundle").string(), &content, &error))
          << error;
      for (const fs::path& file : bundleFiles) fs::copy_file(file, fs::path(content) / file.filename());
    }
    std::vector<std::string> args = {
        "--headless",
        "--clock",
        realClock ? "real" : "virtual",
        "--frames",
        std::to_string(frames),
        "--frame-hashes",
        (dir / (name + ".txt")).string(),
        "--audio",
        "wav:" + (dir / (name + ".wav")).string(),
        content,
        "--",
        fixture.find(":/") != std::string::npos ? fixture : "file://" + (*fixtures_ / fixture).string()};
    args.insert(args.end(), commands.begin(), commands.end());
    if (frameDir) args.insert(args.begin() + 1, {"--frame-dir", (dir / name).string()});
    args.insert(args.begin() + 1, options.begin(), options.end());
    TarroRun r = run(args);
    EXPECT_TRUE(r.exited && r.exitCode == 0) << r.out << r.err;
    Played played;
    for (const std::string& line : lines(r.out + r.err))
      if (line.rfind("status ", 0) == 0 || line.rfind("meta ", 0) == 0 || line.rfind("time ", 0) == 0 ||
          line.rfind("loaded ", 0) == 0 || line.rfind("videos ", 0) == 0 || line.rfind("render ", 0) == 0 ||
          line.rfind("availability ", 0) == 0 || line.rfind("spaces ", 0) == 0)
        played.traced.push_back(line);
    played.hashes = readFile(dir / (name + ".txt"));
    played.sound = readFile(dir / (name + ".wav"));
    return played;
  }

  // Files the next runs' bundle holds beside the movie.
  std::vector<fs::path> bundleFiles;
  // The runs' time base is the real clock (for movies that talk to a server); their further options.
  bool realClock = false;
  std::vector<std::string> options;
  static inline fs::path* fixtures_ = nullptr;
  static inline bool made_ = false;
  static inline HttpTestServer* server_ = nullptr;
  static inline bool served_ = false;
  // The segments of the live stream the server serves.
  static inline int segments_ = 0;
};

// Spark video with an MP3 tone, three seconds: the statuses come in the order the stream raises them (the
// start, the file's onMetaData, the first picture's size, which the decoder gives while the buffer fills,
// the buffer full with its two seconds, flushed at the reader's end, the stop), onMetaData once with the
// file's size and duration; from its first picture on, the Video shows ffmpeg's pictures of the file in
// their order, each within 35 dB; the sound is the file's tone at the level ffmpeg decodes it at; and a
// second run repeats the first exactly.
TEST_F(NetStreamE2E, TarroPlaysAStreamIntoAVideoAndTwoRunsRepeatExactly) {
  ASSERT_TRUE(made_);
  const Played first = play("tone_mp3.flv", 150, "first", {}, true);
  EXPECT_EQ(first.traced, (std::vector<std::string>{
                              "status NetStream.Play.Start", "meta 64 x 48, 3.025 s, profile undefined",
                              "status NetStream.Video.DimensionChange", "status NetStream.Buffer.Full",
                              "status NetStream.Buffer.Flush", "status NetStream.Play.Stop"}));
  const std::vector<std::string> hashes = lines(first.hashes);
  EXPECT_EQ(hashes.size(), 150u);
  EXPECT_GT(std::set<std::string>(hashes.begin(), hashes.end()).size(), 20u)
      << "the pictures change the frames";
  const std::vector<Picture> peer = peerPictures("tone_mp3.flv");
  ASSERT_EQ(peer.size(), 30u) << "ffmpeg decodes the file's pictures";
  const std::vector<Match> matches = matchFrames("first", peer);
  EXPECT_EQ(matches.size(), 150u);
  EXPECT_GT(expectPicturesInOrder(matches, 35), 20u) << "the file's pictures in turn";
  EXPECT_GT(first.sound.size(), 44u + 44100u * 4u) << "more than a second of sound";
  expectTone(first.sound);
  const double level = heardLevel(windowLevels(wavChannel(first.sound, 0), kWavRate));
  EXPECT_NEAR(level, peerLevel("tone_mp3.flv"), 1.0) << "the tone's level, in dB";
  const Played second = play("tone_mp3.flv", 150, "second");
  EXPECT_EQ(second.traced, first.traced);
  EXPECT_TRUE(second.hashes == first.hashes) << "the frames differ between runs";
  EXPECT_TRUE(second.sound == first.sound) << "the sound differs between runs";
}

// H.264 video with an AAC tone in MP4: onMetaData comes from the file's boxes (size, duration, profile),
// the pictures are ffmpeg's within 40 dB in their order, and the tone is heard through the platform's AAC
// decoder.
TEST_F(NetStreamE2E, TarroPlaysAnMp4StreamWithItsMetadataPicturesAndSound) {
  ASSERT_TRUE(made_);
  const Played played = play("tone_aac.mp4", 150, "mp4", {}, true);
  ASSERT_FALSE(played.traced.empty());
  EXPECT_EQ(played.traced.front(), "status NetStream.Play.Start");
  EXPECT_EQ(std::count_if(played.traced.begin(), played.traced.end(),
                          [](const std::string& l) { return l.rfind("meta ", 0) == 0; }),
            1);
  for (const char* line : {"meta 64 x 48, 3.023219954648526 s, profile 66", "status NetStream.Buffer.Full",
                           "status NetStream.Play.Stop"})
    EXPECT_NE(std::find(played.traced.begin(), played.traced.end(), line), played.traced.end())
        << line << " in " << ::testing::PrintToString(played.traced);
  const std::vector<Picture> peer = peerPictures("tone_aac.mp4");
  ASSERT_EQ(peer.size(), 30u) << "ffmpeg decodes the file's pictures";
  EXPECT_GT(expectPicturesInOrder(matchFrames("mp4", peer), 40), 20u) << "the file's pictures in turn";
  expectTone(played.sound);
}

// The FLV downloaded from the loopback server in 4 KB pieces after a stall: the stream starts before the
// data is there, bytesLoaded grows to bytesTotal, the file's length, and every picture the Video shows is
// one of the file's, in their order.
TEST_F(NetStreamE2E, TarroPlaysADownloadAsItArrives) {
  ASSERT_TRUE(made_ && served_);
  // The bytes loaded at every other movie frame while the download runs, and at the end.
  std::vector<std::string> commands;
  for (int frame = 1; frame <= 41; frame += 2)
    commands.insert(commands.end(), {"loaded", std::to_string(frame), "0"});
  commands.insert(commands.end(), {"loaded", "190", "0"});
  const Played played = play(server_->url("/clip.flv"), 480, "http", commands, true);
  const std::string length = std::to_string(fs::file_size(*fixtures_ / "tone_mp3.flv"));
  const std::string whole = "loaded " + length + " of " + length;
  const auto at = [&](const std::string& line) {
    return std::find(played.traced.begin(), played.traced.end(), line) - played.traced.begin();
  };
  EXPECT_LT(at("status NetStream.Play.Start"), at(whole))
      << "the start comes before the data is all there: " << ::testing::PrintToString(played.traced);
  EXPECT_LT(at("status NetStream.Play.Start"), at("status NetStream.Play.Stop"));
  // The stop comes once the whole file is in; which of the probes follow it depends on when the pieces
  // arrive.
  EXPECT_LT(at("status NetStream.Play.Stop"), ptrdiff_t(played.traced.size()) - 1)
      << "the stop, then the bytes loaded at the end: " << ::testing::PrintToString(played.traced);
  for (size_t i = size_t(at("status NetStream.Play.Stop")) + 1; i < played.traced.size(); i++)
    EXPECT_EQ(played.traced[i], whole) << "line " << i << " after the stop";
  EXPECT_EQ(played.traced.back(), whole);
  const std::vector<Picture> peer = peerPictures("tone_mp3.flv");
  ASSERT_EQ(peer.size(), 30u);
  // How many pictures show depends on when the pieces arrive against the run's virtual time (the stream
  // may run empty between them); each one is the file's, in order.
  EXPECT_GT(expectPicturesInOrder(matchFrames("http", peer), 35), 5u) << "the file's pictures in turn";
}

// The appending movie loads the file and appends its bytes, 1000 at a time, one piece a frame, after
// play(null), then the end of the sequence: the Video shows the same pictures in the same order as the
// file's own play, and the same sound is heard.
TEST_F(NetStreamE2E, AppendedBytesShowTheFilesPicturesAndPlayItsSound) {
  ASSERT_TRUE(made_);
  const Played file = play("tone_mp3.flv", 400, "file");
  const Played appended = play("tone_mp3.flv", 400, "appended", {"1000"}, false, "netstreamtest.AppendMovie");
  EXPECT_NE(
      std::find(appended.traced.begin(), appended.traced.end(), "meta 64 x 48, 3.025 s, profile undefined"),
      appended.traced.end())
      << ::testing::PrintToString(appended.traced);
  // The pictures in the order they first show, each once.
  const auto sequence = [](const std::string& hashes) {
    std::vector<std::string> shown;
    for (const std::string& h : lines(hashes))
      if (shown.empty() || shown.back() != h) shown.push_back(h);
    return shown;
  };
  const std::vector<std::string> pictures = sequence(file.hashes);
  EXPECT_GT(pictures.size(), 25u);
  EXPECT_EQ(sequence(appended.hashes), pictures);
  // The sound without its silences (the appended stream's buffer may run empty while the bytes come).
  const auto heard = [](const std::string& wav) {
    std::vector<int16_t> left = wavChannel(wav, 0);
    left.erase(std::remove(left.begin(), left.end(), int16_t(0)), left.end());
    return left;
  };
  const std::vector<int16_t> fileSound = heard(file.sound), appendedSound = heard(appended.sound);
  const size_t n = size_t(kWavRate * 2.5);
  ASSERT_GT(fileSound.size(), n);
  ASSERT_GT(appendedSound.size(), n);
  EXPECT_TRUE(std::equal(fileSound.begin(), fileSound.begin() + long(n), appendedSound.begin()))
      << "the first 2.5 s of sound differ";
}

// The movie pauses the stream at its frame 20, resumes it at 40 and seeks to 1.5 s at 50, from its frame
// script: the statuses say so, the time and the frames stand still while it is paused, the seek shows the
// keyframe before its target first and the time after it is past the target, and a second run repeats the
// first exactly (the calls hand the stream's threads
// their work at the same points of the run).
TEST_F(NetStreamE2E, PauseResumeAndSeekFromAFrameScriptRepeatExactly) {
  ASSERT_TRUE(made_);
  // Movie frames: the movie plays 24 of them a second, the run draws 60 (two and a half a movie frame).
  const std::vector<std::string> commands = {"pause",  "20", "0", "time", "22", "0",   "time", "40", "0",
                                             "resume", "40", "0", "seek", "50", "1.5", "time", "70", "0"};
  const Played first = play("tone_mp3.flv", 220, "first", commands, true);
  const auto has = [&](const char* line) {
    return std::find(first.traced.begin(), first.traced.end(), line) != first.traced.end();
  };
  for (const char* status : {"status NetStream.Pause.Notify", "status NetStream.Unpause.Notify",
                             "status NetStream.SeekStart.Notify", "status NetStream.Seek.Notify"})
    EXPECT_TRUE(has(status)) << status << " in " << ::testing::PrintToString(first.traced);
  std::vector<double> times;
  for (const std::string& line : first.traced)
    if (line.rfind("time ", 0) == 0) times.push_back(std::atof(line.c_str() + 5));
  ASSERT_EQ(times.size(), 3u) << ::testing::PrintToString(first.traced);
  EXPECT_GT(times[0], 0);
  EXPECT_EQ(times[1], times[0]) << "the time stands while paused";
  EXPECT_GE(times[2], 1.5) << "after the seek";
  const std::vector<std::string> hashes = lines(first.hashes);
  ASSERT_EQ(hashes.size(), 220u);
  EXPECT_EQ(std::set<std::string>(hashes.begin() + 55, hashes.begin() + 95).size(), 1u)
      << "the picture stands while paused";
  EXPECT_GT(std::set<std::string>(hashes.begin() + 102, hashes.begin() + 124).size(), 1u)
      << "and moves again";
  // The seek at movie frame 50 (run frame 125): the first picture to follow is the keyframe's at or before
  // 1.5 s (the file has one a second, every tenth picture), and the pictures go on in order from there.
  const std::vector<Match> matches = matchFrames("first", peerPictures("tone_mp3.flv"));
  ASSERT_EQ(matches.size(), 220u);
  size_t after = 125;
  while (after < matches.size() && matches[after].picture == matches[124].picture) after++;
  ASSERT_LT(after, matches.size());
  EXPECT_EQ(matches[after].picture, 10u) << "frame " << after + 1;
  EXPECT_GT(expectPicturesInOrder(std::vector<Match>(matches.begin() + long(after), matches.end()), 35), 10u);
  const Played second = play("tone_mp3.flv", 220, "second", commands);
  EXPECT_EQ(second.traced, first.traced);
  EXPECT_TRUE(second.hashes == first.hashes) << "the frames differ between runs";
  EXPECT_TRUE(second.sound == first.sound) << "the sound differs between runs";
}

// What the StageVideo movie traces as it plays the 64 x 48, three-second MP4.
const std::vector<std::string> kStageVideoTrace = {"videos 1",
                                                   "spaces 8",
                                                   "render accelerated Unknown",
                                                   "status NetStream.Play.Start",
                                                   "meta 64 x 48, 3 s, profile undefined",
                                                   "availability available noError",
                                                   "status NetStream.Buffer.Full",
                                                   "status NetStream.Play.Stop"};

// The application goes to the background while the stream plays (run frame 60, movie frame 24) and comes
// back 90 frames later: the player suspends its streams and pauses, and on the return the stream goes on
// from the time and the picture it stood at; a second run repeats the first.
TEST_F(NetStreamE2E, ABackgroundAndItsReturnGoOnAtTheSameStreamTime) {
  ASSERT_TRUE(made_);
  const std::string inputScript = (dir / "lifecycle.txt").string();
  std::ofstream(inputScript) << "@60 background\n@150 foreground\n";
  options = {"--input", inputScript};
  const std::vector<std::string> commands = {"time", "20", "0", "time", "23", "0",
                                             "time", "26", "0", "time", "40", "0"};
  const Played first = play("tone_mp3.flv", 330, "first", commands);
  std::vector<double> times;
  for (const std::string& line : first.traced)
    if (line.rfind("time ", 0) == 0) times.push_back(std::atof(line.c_str() + 5));
  ASSERT_EQ(times.size(), 4u) << ::testing::PrintToString(first.traced);
  EXPECT_GT(times[1], times[0]) << "playing before";
  EXPECT_LT(times[2] - times[1], 0.3) << "three movie frames on, not the background's 1.5 s";
  EXPECT_GT(times[3], times[2]) << "and on from there";
  EXPECT_NE(std::find(first.traced.begin(), first.traced.end(), "status NetStream.Play.Stop"),
            first.traced.end())
      << ::testing::PrintToString(first.traced);
  // Nothing is drawn in the background; the first frame after it shows the picture the last one before it
  // showed (the file's pictures last six frames each).
  const std::vector<std::string> hashes = lines(first.hashes);
  ASSERT_EQ(hashes.size(), 240u);
  EXPECT_EQ(hashes[60], hashes[59]);
  EXPECT_GT(std::set<std::string>(hashes.begin() + 60, hashes.begin() + 90).size(), 3u) << "then they go on";
  const Played second = play("tone_mp3.flv", 330, "second", commands);
  EXPECT_EQ(second.traced, first.traced);
  EXPECT_TRUE(second.hashes == first.hashes) << "the frames differ between runs";
  EXPECT_TRUE(second.sound == first.sound) << "the sound differs between runs";
}

// The bundle's H.264 + AAC MP4 played through the stage's one StageVideo, whose viewport is the 64 x 48 at
// the stage's origin: the stream plays it on the platform's media player, the StageVideo reports its render
// state, the stage leaves the viewport clear and the frames show ffmpeg's pictures there, in order; a second
// run repeats the first. The stage's one stage video is available. A StageVideo attached to nothing reports
// nothing.
TEST_F(NetStreamE2E, TarroShowsAnMp4OfTheBundleThroughTheStagesStageVideo) {
  ASSERT_TRUE(made_);
  fs::copy_file(*fixtures_ / "tone_aac.mp4", dir / "clip.mp4", fs::copy_options::overwrite_existing);
  bundleFiles = {dir / "clip.mp4"};
  const char* movie = "netstreamtest.StageVideoMovie";
  const Played first = play("app:/clip.mp4", 240, "first", {}, true, movie);
  EXPECT_EQ(first.traced, kStageVideoTrace);
  const std::vector<Picture> peer = peerPictures("tone_aac.mp4");
  ASSERT_EQ(peer.size(), 30u) << "ffmpeg decodes the file's pictures";
  EXPECT_GT(expectPicturesInOrder(matchFrames("first", peer), 30), 20u) << "the file's pictures in turn";
  const Played second = play("app:/clip.mp4", 240, "second", {}, false, movie);
  EXPECT_EQ(second.traced, first.traced);
  EXPECT_TRUE(second.hashes == first.hashes) << "the frames differ between runs";
  EXPECT_TRUE(second.sound == first.sound) << "the sound differs between runs";
  const Played idle = play("app:/clip.mp4", 30, "idle", {"idle"}, false, movie);
  EXPECT_EQ(idle.traced,
            (std::vector<std::string>{"videos 1", "spaces 8", "availability available noError"}));
}

// The same MP4 as an HTTP live stream of the loopback server, played through the StageVideo: it traces what
// the file did, the frames show ffmpeg's pictures of the file in order, and every segment was fetched from
// the server.
TEST_F(NetStreamE2E, ALiveStreamOfTheLoopbackServerPlaysThroughTheStageVideo) {
  ASSERT_TRUE(made_ && served_);
  ASSERT_GE(segments_, 2);
  fs::copy_file(*fixtures_ / "tone_aac.mp4", dir / "clip.mp4", fs::copy_options::overwrite_existing);
  bundleFiles = {dir / "clip.mp4"};
  const Played live =
      play(server_->url("/hls/live.m3u8"), 240, "live", {}, true, "netstreamtest.StageVideoMovie");
  EXPECT_EQ(live.traced, kStageVideoTrace);
  EXPECT_GT(expectPicturesInOrder(matchFrames("live", peerPictures("tone_aac.mp4")), 30), 20u)
      << "the file's pictures in turn";
  std::vector<std::string> fetched;
  for (const auto& r : server_->requests()) fetched.push_back(r.target);
  for (int n = 0; n < segments_; ++n)
    EXPECT_NE(std::find(fetched.begin(), fetched.end(), "/hls/seg" + std::to_string(n) + ".ts"),
              fetched.end())
        << "segment " << n << " of " << ::testing::PrintToString(fetched);
}

// A file of random bytes is no stream, and neither is a download the server refuses: the run traces
// StreamNotFound and goes on to its last frame and a clean exit.
TEST_F(NetStreamE2E, AFileOfRandomBytesOrARefusedDownloadIsNotFoundAndTheRunGoesOn) {
  ASSERT_TRUE(made_ && served_);
  std::vector<char> noise(20000);
  uint32_t x = 12345;
  for (char& c : noise) c = char((x = x * 1103515245u + 12345u) >> 24);
  std::ofstream(*fixtures_ / "noise.flv", std::ios::binary)
      .write(noise.data(), std::streamsize(noise.size()));
  for (const std::string& source : {std::string("noise.flv"), server_->url("/missing.flv")}) {
    SCOPED_TRACE(source);
    const Played played = play(source, 60, "notfound");
    EXPECT_EQ(played.traced, (std::vector<std::string>{"status NetStream.Play.StreamNotFound"}));
    EXPECT_EQ(lines(played.hashes).size(), 60u) << "the run went on";
  }
}

// The probe against the suite's nginx with its RTMP module (on 127.0.0.1, the real clock: the server's
// answers come in real time): the RTMP movie connects to the "vod" application, which plays the stream
// fixtures, or publishes to the "live" application, which rtmpdump records.
class NetStreamNginxE2E : public NetStreamE2E {
 protected:
  NetStreamNginxE2E() { realClock = true; }
  static void SetUpTestSuite() {
    NetStreamE2E::SetUpTestSuite();
    nginx_ = new tarro::testing::NginxRtmpServer();
    if (made_) fs::copy_file(*fixtures_ / "tone_mp3.flv", fs::path(nginx_->vodFolder()) / "tone_mp3.flv");
    // Spark and the MP3 tone over 30 s, a keyframe every second and their index (where nginx seeks to).
    longWritten_ = testaudio::run(
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=10:duration=30 "
        "-f lavfi -i sine=frequency=1000:sample_rate=44100:duration=30 -c:v flv -g 10 -c:a libmp3lame -b:a "
        "128k -flvflags add_keyframe_index '" +
        nginx_->vodFolder() + "/long.flv'");
    nginxStarted_ = nginx_->start(&nginxError_);
  }
  static void TearDownTestSuite() {
    delete nginx_;
    nginx_ = nullptr;
    NetStreamE2E::TearDownTestSuite();
  }
  void SetUp() override {
    NetStreamE2E::SetUp();
    ASSERT_TRUE(made_);
    ASSERT_TRUE(nginxStarted_) << nginxError_;
  }
  static std::string rtmp(const std::string& path) {
    return "rtmp://127.0.0.1:" + std::to_string(nginx_->port()) + "/" + path;
  }
  // Whether `wanted` appear in the trace in this order (others may come between them).
  static bool inOrder(const std::vector<std::string>& traced, const std::vector<std::string>& wanted) {
    auto at = traced.begin();
    for (const std::string& line : wanted) {
      at = std::find(at, traced.end(), line);
      if (at == traced.end()) return false;
      ++at;
    }
    return true;
  }

  static inline tarro::testing::NginxRtmpServer* nginx_ = nullptr;
  static inline bool longWritten_ = false;
  static inline bool nginxStarted_ = false;
  static inline std::string nginxError_;
};

// The Spark + MP3 fixture played from nginx's "vod": the connection's and the stream's statuses come in
// their order with the file's onMetaData (nginx sends no Play.Reset), the Video shows ffmpeg's pictures of
// the file in their order within 35 dB, and the sound is the file's tone.
TEST_F(NetStreamNginxE2E, TheProbePlaysARecordingOfTheServer) {
  const Played played =
      play(rtmp("vod"), 420, "vod", {"play", "tone_mp3.flv"}, true, "netstreamtest.RtmpMovie");
  EXPECT_TRUE(inOrder(played.traced, {"status NetConnection.Connect.Success", "status NetStream.Play.Start",
                                      "status NetStream.Play.Stop"}))
      << ::testing::PrintToString(played.traced);
  for (const char* line : {"meta 64 x 48, 3.025 s, profile undefined", "status NetStream.Buffer.Full"})
    EXPECT_TRUE(inOrder(played.traced, {"status NetStream.Play.Start", line})) << line;
  const std::vector<Picture> peer = peerPictures("tone_mp3.flv");
  ASSERT_EQ(peer.size(), 30u) << "ffmpeg decodes the file's pictures";
  EXPECT_GT(expectPicturesInOrder(matchFrames("vod", peer), 35), 20u) << "the file's pictures in turn";
  expectTone(played.sound);
}

// A 30 s recording played without a buffer (bufferTime 0 once nginx marked it recorded, which gave it the
// automatic buffer), paused, resumed and seeked to 10.5 s from the movie's frame script: the stream's own
// commands go to nginx, whose Pause.Notify, Unpause.Notify and Seek.Notify reach the script. The time is
// that of the sound heard: it runs while the stream plays, stands while it is paused and runs again after
// the resume. The time follows what nginx sends: it takes no position from "pause" false (the stream sends
// the paused time, 5.2 s here) and sends the recording from its start again; it answers the seek with the
// keyframe after the target (with the keyframe index) and nothing earlier, so the time runs on from that
// keyframe. The sound, played as it comes, is the recording's tone.
TEST_F(NetStreamNginxE2E, TheProbePausesResumesAndSeeksAStreamWithoutABuffer) {
  ASSERT_TRUE(longWritten_) << "ffmpeg could not write the 30 s recording";
  const std::vector<std::string> commands = {
      "play",  "long.flv", "buffer", "36",   "0",    "time", "40",   "0",    "time", "96",     "0",
      "pause", "96",       "0",      "time", "100",  "0",    "time", "130",  "0",    "resume", "130",
      "0",     "time",     "140",    "0",    "time", "150",  "0",    "seek", "160",  "10.5",   "time",
      "166",   "0",        "time",   "170",  "0",    "time", "210",  "0"};
  const Played played = play(rtmp("vod"), 560, "long", commands, false, "netstreamtest.RtmpMovie");
  EXPECT_TRUE(inOrder(played.traced, {"status NetStream.Play.Start", "status NetStream.Pause.Notify",
                                      "status NetStream.Unpause.Notify", "status NetStream.Seek.Notify"}))
      << ::testing::PrintToString(played.traced);
  // The times read before the seek's notice, and after it.
  std::vector<double> times, afterSeek;
  bool seeked = false;
  for (const std::string& line : played.traced) {
    if (line == "status NetStream.Seek.Notify") seeked = true;
    if (line.rfind("time ", 0) == 0) (seeked ? afterSeek : times).push_back(std::atof(line.c_str() + 5));
  }
  ASSERT_GE(times.size(), 6u) << ::testing::PrintToString(played.traced);
  ASSERT_GE(afterSeek.size(), 2u) << ::testing::PrintToString(played.traced);
  EXPECT_GT(times[1], times[0]) << "the time runs while it plays";
  EXPECT_EQ(times[2], times[1]) << "the pause keeps the time";
  EXPECT_EQ(times[3], times[2]) << "the time stands while paused";
  EXPECT_GT(times[5], times[4]) << "and runs after the resume";
  EXPECT_LT(times[5], times[3]) << "from the recording's start, which nginx sends again after the unpause";
  // The seek's target reaches nginx in milliseconds.
  EXPECT_NE(nginx_->errorLog().find("seek: offset=10500,"), std::string::npos) << nginx_->errorLog();
  // nginx answers the seek from the recording's first keyframe after the target, 10.5 s, and sends nothing
  // earlier: the time never reads below the target, and once that keyframe's sound is heard (by the second
  // reading) it runs on from the keyframe.
  const std::string recording = readFile(fs::path(nginx_->vodFolder()) / "long.flv");
  const uint32_t after =
      testflv::keyframeTimeAfter(std::vector<uint8_t>(recording.begin(), recording.end()), 10500);
  ASSERT_GT(after, 10500u) << "a keyframe after the target";
  for (size_t i = 0; i < afterSeek.size(); i++) {
    EXPECT_GE(afterSeek[i], i == 0 ? 10.5 : after / 1000.0) << "reading " << i;
    if (i > 0) EXPECT_GE(afterSeek[i], afterSeek[i - 1]) << "reading " << i;
  }
  EXPECT_GT(afterSeek.back(), afterSeek.front()) << "and on from there";
  // The relay's sound reaches the output: the tone is heard (the pause and the seek cut it, and the relay
  // drops what comes too far ahead, so not every window holds it).
  const std::vector<int16_t> left = wavChannel(played.sound, 0);
  const size_t window = size_t(kWavRate / 10);
  size_t tone = 0;
  for (size_t at = 0; at + window <= left.size(); at += window) {
    const std::vector<int16_t> part(left.begin() + long(at), left.begin() + long(at + window));
    if (heardLevel(windowLevels(part, kWavRate)) >= -40 &&
        testaudio::toneDominates(part, 0, 1, kWavRate, 1000, 100, 20))
      tone++;
  }
  EXPECT_GT(tone, 5u) << "windows of 100 ms that hold the tone";
}

// The test-pattern camera and the tone microphone, enabled and granted by the run's options, published to
// "live/probe" while rtmpdump records that stream from nginx: the recording holds Spark video and Nellymoser
// sound over more than 3 s, and its first picture is the one the movie's own Video showed of the camera
// (the same frame counter) within 30 dB in luma. Sound and pictures are stamped on one time line, from the
// publish.
TEST_F(NetStreamNginxE2E, TheProbePublishesTheCameraAndTheMicrophone) {
  const std::string dumped = (dir / "probe.flv").string();
  auto dumper = std::make_unique<tarro::testing::QuietChild>(
      std::vector<std::string>{"rtmpdump", "-q", "--live", "-r", rtmp("live/probe"), "-o", dumped});
  ASSERT_TRUE(dumper->started()) << "rtmpdump (Debian package rtmpdump)";
  options = {"--camera", "pattern", "--microphone", "tone:1000"};
  const Played played =
      play(rtmp("live"), 420, "live", {"publish", "probe"}, true, "netstreamtest.RtmpMovie");
  dumper.reset();
  EXPECT_TRUE(
      inOrder(played.traced, {"status NetConnection.Connect.Success", "status NetStream.Publish.Start"}))
      << ::testing::PrintToString(played.traced);
  // The codecs of the recording's streams.
  const std::vector<std::string> streams = lines(testaudio::output(
      "ffprobe -v error -show_entries stream=codec_type,codec_name -of csv=p=0 '" + dumped + "'"));
  const std::set<std::string> codecs(streams.begin(), streams.end());
  EXPECT_EQ(codecs, (std::set<std::string>{"flv1,video", "nellymoser,audio"}));
  // Sound and pictures on one time line: the first packet of each within a second of the other.
  std::map<std::string, double> firstTime;
  for (const std::string& packet : lines(testaudio::output(
           "ffprobe -v error -show_entries packet=codec_type,dts_time -of csv=p=0 '" + dumped + "'"))) {
    const size_t comma = packet.find(',');
    if (comma != std::string::npos)
      firstTime.emplace(packet.substr(0, comma), std::atof(packet.c_str() + comma + 1));
  }
  ASSERT_EQ(firstTime.size(), 2u) << "audio and video packets";
  EXPECT_LT(std::fabs(firstTime["audio"] - firstTime["video"]), 1.0)
      << firstTime["audio"] << " s and " << firstTime["video"] << " s";
  const std::vector<uint32_t> times = testflv::probedVideoTimes(dumped);
  ASSERT_FALSE(times.empty());
  EXPECT_GE(times.back() - times.front(), 3000u) << "3 s of the camera's pictures";
  // The recording's first picture, as ffmpeg decodes it, and the frame counter it spells.
  constexpr int kW = 160, kH = 120;
  ASSERT_TRUE(testaudio::run("ffmpeg -nostdin -hide_banner -loglevel error -y -i '" + dumped +
                             "' -frames:v 1 -f rawvideo -pix_fmt bgra '" + (dir / "first.bgra").string() +
                             "'"));
  const std::string first = readFile(dir / "first.bgra");
  ASSERT_EQ(first.size(), size_t(kW) * kH * 4);
  const auto* firstPixels = reinterpret_cast<const uint8_t*>(first.data());
  const int64_t counter = host::TestPatternDevice::readCounter(firstPixels, kW, kH, kW * 4);
  ASSERT_GE(counter, 0);
  // The run's frame whose Video shows the camera's picture of that counter.
  std::vector<uint8_t> shown(size_t(kW) * kH * 4);
  bool found = false;
  for (int n = 1; !found; n++) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.png", n);
    coreplayer::PngImage image;
    if (!coreplayer::readPng((dir / "live" / name).string(), &image)) break;
    if (image.width < kW || image.height < kH) break;
    for (int y = 0; y < kH; y++)
      for (int x = 0; x < kW; x++) {
        const uint32_t c = image.argb[size_t(y) * size_t(image.width) + size_t(x)];
        uint8_t* p = &shown[(size_t(y) * kW + size_t(x)) * 4];
        p[0] = uint8_t(c), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c >> 16), p[3] = 255;
      }
    found = host::TestPatternDevice::readCounter(shown.data(), kW, kH, kW * 4) == counter;
  }
  ASSERT_TRUE(found) << "no frame shows the camera's picture " << counter;
  // Compared in luma (BT.601): the codec's 4:2:0 chroma alone keeps the pattern's sharp colour bands below
  // 30 dB in RGB, whatever the quality.
  const auto luma = [](const uint8_t* bgra) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < size_t(kW) * kH; i++)
      out.push_back(
          uint8_t(std::lround(0.299 * bgra[i * 4 + 2] + 0.587 * bgra[i * 4 + 1] + 0.114 * bgra[i * 4])));
    return out;
  };
  const std::vector<uint8_t> a = luma(firstPixels), b = luma(shown.data());
  EXPECT_GE(testvideo::psnr(a.data(), b.data(), a.size()), 30) << "picture " << counter;
}

}  // namespace
}  // namespace tarro::e2e
