// vexil.media::InputMediaStream and MediaPromise in a script movie on the real player (the probe movie: the
// work runs as the movie's own code). A stream over a media source releases its bytes in steps of 8192 as
// its reader's messages are drained on the player thread; a picked picture is encoded once, as JPEG when
// opaque and PNG otherwise. The AudioDeviceManager of this platform offers nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/codecs/bitmap_bits.h"
#include "media/codecs/png_decoder.h"
#include "media/video/natives/input_media_stream_object.h"
#include "media/video/natives/media_buffer.h"
#include "media/video/natives/media_promise_object.h"
#include "player/core/player/async_messages.h"
#include "player/core/player/core_player.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "tests/natives/display/probe_movie.h"
#include "vm/core/toplevel.h"
#include "vm/lib/bytearray_object.h"

namespace natives_testing {
namespace {

using coreplayer::InputMediaStreamObject;
using korvex::Atom;

// Bytes 0, 1, 2, ... (mod 251) of a given size; or a source that cannot load.
class BytesSource final : public coreplayer::MediaDataSource {
 public:
  explicit BytesSource(uint32_t size, bool loads = true) : size_(size), loads_(loads) {}
  bool read(uint8_t* destination, uint32_t offset, uint32_t size) override {
    if (!loaded_ || offset > size_ || size_ - offset < size) return false;
    for (uint32_t i = 0; i < size; ++i) destination[i] = uint8_t((offset + i) % 251);
    return true;
  }
  bool isLoaded() const override { return loaded_; }
  uint32_t availableSize() const override { return loaded_ ? size_ : 0; }
  bool load() override { return loaded_ = loads_; }

 private:
  uint32_t size_;
  bool loads_;
  std::atomic<bool> loaded_{false};
};

// What a gated source reports to its test: how often it loaded, and whether it was deleted while a load was
// still running (it must not be: the reader lives until its work has returned).
struct GateLog {
  std::mutex lock;
  std::condition_variable changed;
  bool open = false;
  int loadsEntered = 0, loadsReturned = 0;
  bool deleted = false, deletedWhileLoading = false;

  void waitForLoads(int n) {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return loadsEntered >= n; });
  }
  void openGate() {
    std::lock_guard<std::mutex> hold(lock);
    open = true;
    changed.notify_all();
  }
};

// A source of 20000 bytes whose loads wait until the test opens the gate.
class GatedSource final : public coreplayer::MediaDataSource {
 public:
  explicit GatedSource(std::shared_ptr<GateLog> log) : log_(std::move(log)) {}
  ~GatedSource() override {
    std::lock_guard<std::mutex> hold(log_->lock);
    log_->deleted = true;
    log_->deletedWhileLoading = log_->loadsEntered != log_->loadsReturned;
  }
  bool read(uint8_t* destination, uint32_t offset, uint32_t size) override {
    return bytes_.read(destination, offset, size);
  }
  bool isLoaded() const override { return bytes_.isLoaded(); }
  uint32_t availableSize() const override { return bytes_.availableSize(); }
  bool load() override {
    std::unique_lock<std::mutex> hold(log_->lock);
    ++log_->loadsEntered;
    log_->changed.notify_all();
    log_->changed.wait(hold, [&] { return log_->open; });
    const bool loaded = bytes_.load();
    ++log_->loadsReturned;
    return loaded;
  }

 private:
  std::shared_ptr<GateLog> log_;
  BytesSource bytes_{20000};
};

std::shared_ptr<const host::ui::Image> image(int32_t w, int32_t h, uint32_t alpha) {
  std::vector<uint32_t> pixels;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t a = (x + y) % 3 == 0 ? alpha : 0xFF;
      // Premultiplied: colours within the alpha (a transparent pixel is all 0).
      const uint32_t r = a ? uint32_t(x * 7) % (a + 1) : 0, g = a ? uint32_t(y * 5) % (a + 1) : 0;
      pixels.push_back(a << 24 | r << 16 | g << 8 | (a ? a / 2 : 0));
    }
  return std::make_shared<host::ui::Image>(w, h, 1.0, std::move(pixels));
}

class MediaStreamScript : public ProbeMovie {
 protected:
  // The movie's frame script runs `script` to its end.
  void run(const std::function<void()>& script) {
    ASSERT_TRUE(playThrough(probeMovie(10), script)) << "the script threw";
  }
  Atom newStream(std::unique_ptr<coreplayer::MediaDataSource> source) {
    InputMediaStreamObject* stream = coreplayer::newInputMediaStream(root(), std::move(source));
    EXPECT_NE(stream, nullptr);
    set(root()->toAtom(), "stream", stream->toAtom());
    for (const char* type : {"progress", "complete", "ioError", "close"})
      call(stream->toAtom(), "addEventListener", {str(type), handler()});
    describe = [this](korvex::ScriptObject* e) { return describeLoadEvent(e); };
    return stream->toAtom();
  }
  // Drains the player's messages until the log ends with `last`: the reader's worker posts them when it
  // gets to run, so the wait is bounded only to end a broken run (10 s).
  void drainUntil(const std::string& last) {
    for (int i = 0; i < 10000; ++i) {
      movie.p->processAsyncMessages(1000);
      if (!events.empty() && events.back() == last) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // A stream that only its reader and `keep` hold.
  Atom unreferencedStream(std::unique_ptr<coreplayer::MediaDataSource> source) {
    Atom stream = newStream(std::move(source));
    set(root()->toAtom(), "stream", korvex::kNullObjectAtom);
    return stream;
  }
  int count(const std::string& type) const { return int(std::count(events.begin(), events.end(), type)); }
  Atom byteArray() { return construct(toplevel->builtinClass(scripts_core_ids::kClass_ByteArray)); }
};

TEST_F(MediaStreamScript, ReleasesTheBytesInStepsOf8192AndReadsOnlyThoseReleased) {
  Atom stream = 0;
  run([&] {
    stream = newStream(std::make_unique<BytesSource>(20000));
    EXPECT_EQ(errorOf([&] { get(stream, "bytesAvailable"); }), 2029) << "before the source loaded";
    call(stream, "open");
  });
  drainUntil("complete");
  const std::vector<std::string> expected = {"progress 8192/20000", "progress 16384/20000",
                                             "progress 20000/20000", "complete"};
  EXPECT_EQ(events, expected);
  EXPECT_EQ(number(get(stream, "bytesAvailable")), 20000);
  Atom bytes = byteArray();
  call(stream, "readBytes", {bytes, num(0), num(100)});
  EXPECT_EQ(number(get(stream, "bytesAvailable")), 19900);
  EXPECT_EQ(errorOf([&] { call(stream, "readBytes", {bytes, num(0), num(19901)}); }), 2030);
  EXPECT_EQ(number(get(stream, "bytesAvailable")), 19900) << "the position did not move";
  EXPECT_EQ(number(call(stream, "readUnsignedByte")), 100);
  set(stream, "endian", str("littleEndian"));
  EXPECT_EQ(number(call(stream, "readUnsignedShort")), 101 | 102 << 8);
  EXPECT_EQ(number(call(stream, "readShort")), int16_t(103 | 104 << 8));
  call(stream, "readBytes", {bytes});
  EXPECT_EQ(number(get(bytes, "length")), 19900 - 5) << "length 0 reads all that is there";
  EXPECT_EQ(errorOf([&] { call(stream, "readByte"); }), 2030);
}

// A close reaches the script once, as "close", and only while the stream loads or releases its bytes: not
// before the stream was opened, not for a second close, not after "complete". A stream opened again after
// its close loads again from the start.
TEST_F(MediaStreamScript, ACloseIsHeardOnceAndOnlyWhileTheStreamIsOpen) {
  auto count = [&](const std::string& type) {
    return std::count_if(events.begin(), events.end(), [&](const std::string& e) { return e == type; });
  };
  Atom stream = 0;
  run([&] {
    stream = newStream(std::make_unique<BytesSource>(20000));
    call(stream, "close");
    call(stream, "open");
    call(stream, "close");
    call(stream, "close");
  });
  drainUntil("close");
  for (int i = 0; i < 20; ++i) movie.p->processAsyncMessages(1000);
  EXPECT_EQ(count("close"), 1) << "one close, and none before the open";
  EXPECT_EQ(count("complete"), 0);

  events.clear();
  call(stream, "open");
  drainUntil("complete");
  EXPECT_EQ(events.back(), "complete");
  EXPECT_EQ(count("progress 8192/20000"), 1) << "from the start again";
  call(stream, "close");
  for (int i = 0; i < 20; ++i) movie.p->processAsyncMessages(1000);
  EXPECT_EQ(events.back(), "complete");
  EXPECT_EQ(count("close"), 0) << "nothing to end after complete";
}

// A new stream reads big-endian with object encoding 3, in the object and in its reader.
TEST_F(MediaStreamScript, ANewStreamReadsBigEndianWithObjectEncoding3) {
  Atom stream = 0;
  run([&] {
    stream = newStream(std::make_unique<BytesSource>(20000));
    EXPECT_EQ(text(get(stream, "endian")), "bigEndian");
    EXPECT_EQ(number(get(stream, "objectEncoding")), 3);
    call(stream, "open");
  });
  drainUntil("complete");
  EXPECT_EQ(number(call(stream, "readUnsignedShort")), 0 << 8 | 1) << "the reader's own order is big-endian";
  EXPECT_EQ(number(call(stream, "readUnsignedInt")), 2u << 24 | 3 << 16 | 4 << 8 | 5);
}

// A close while the source still loads is heard once, although nothing but the reader holds the stream; an
// open that comes before the load acted on the close takes it back, and the load goes on without a second.
TEST_F(MediaStreamScript, ACloseWhileLoadingIsHeardOnceWithNoOtherReference) {
  auto gate = std::make_shared<GateLog>();
  run([&] {
    Atom stream = unreferencedStream(std::make_unique<GatedSource>(gate));
    call(stream, "open");
    gate->waitForLoads(1);
    call(stream, "close");
  });
  movie.p->gc->collect(false, false);
  gate->openGate();
  drainUntil("close");
  for (int i = 0; i < 20; ++i) movie.p->processAsyncMessages(1000);
  EXPECT_EQ(events, std::vector<std::string>{"close"});
  EXPECT_FALSE(gate->deleted) << "the reader outlives a collection while it works";
}

TEST_F(MediaStreamScript, AnOpenBeforeTheLoadActedOnACloseTakesItBack) {
  auto gate = std::make_shared<GateLog>();
  run([&] {
    Atom stream = newStream(std::make_unique<GatedSource>(gate));
    call(stream, "open");
    gate->waitForLoads(1);
    call(stream, "close");
    call(stream, "open");
  });
  gate->openGate();
  drainUntil("complete");
  const std::vector<std::string> expected = {"progress 8192/20000", "progress 16384/20000",
                                             "progress 20000/20000", "complete"};
  EXPECT_EQ(events, expected);
  EXPECT_EQ(gate->loadsEntered, 1);
}

// An open right after a close, while the stream releases its bytes, runs once the first run has ended:
// its "close" is heard, then the bytes come again from the start, one run at a time over the reader.
TEST_F(MediaStreamScript, AnOpenRightAfterACloseWaitsForTheRunToEnd) {
  auto gate = std::make_shared<GateLog>();
  gate->open = true;
  Atom stream = 0;
  bool first = true;
  run([&] {
    stream = newStream(std::make_unique<GatedSource>(gate));
    // The first step's listener closes and opens again.
    describe = [&](korvex::ScriptObject* e) {
      const std::string logged = describeLoadEvent(e);
      if (first) {
        first = false;
        call(stream, "close");
        call(stream, "open");
      }
      return logged;
    };
    call(stream, "open");
  });
  drainUntil("complete");
  const std::vector<std::string> expected = {"progress 8192/20000",  "close",
                                             "progress 8192/20000",  "progress 16384/20000",
                                             "progress 20000/20000", "complete"};
  EXPECT_EQ(events, expected);
  EXPECT_EQ(gate->loadsEntered, 2);
  call(stream, "close");
  for (int i = 0; i < 20; ++i) movie.p->processAsyncMessages(1000);
  EXPECT_EQ(events.back(), "complete") << "a completed run is not closed";
}

// A reader let go while its load runs (its stream gets another source) is cancelled: its "close" is released
// unrun, and it is deleted only once the load has returned; the stream reads from the new source.
TEST_F(MediaStreamScript, AReaderLetGoMidLoadIsDeletedOnlyAfterItsLoadReturned) {
  auto gate = std::make_shared<GateLog>();
  Atom stream = 0;
  run([&] {
    stream = newStream(std::make_unique<GatedSource>(gate));
    call(stream, "open");
  });
  gate->waitForLoads(1);
  auto* object = static_cast<InputMediaStreamObject*>(this->object(stream));
  coreplayer::attachMediaSource(object, std::make_unique<BytesSource>(100));
  coreplayer::asyncRegistry().purge(movie.p);
  EXPECT_FALSE(gate->deleted) << "the load still runs";
  gate->openGate();
  for (int i = 0; i < 200 && !gate->deleted; ++i) {
    movie.p->processAsyncMessages(1000);
    coreplayer::asyncRegistry().purge(movie.p);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(gate->deleted);
  EXPECT_FALSE(gate->deletedWhileLoading);
  EXPECT_TRUE(events.empty()) << "the old reader's updates are released unrun";
  call(stream, "open");
  drainUntil("complete");
  EXPECT_EQ(events, (std::vector<std::string>{"progress 100/100", "complete"}));
}

// The player closing while a load runs: the object forgets its reader, which is deleted after the load has
// returned (ASan and TSan watch the rest).
TEST_F(MediaStreamScript, ThePlayersCloseMidLoadDeletesTheReaderAfterTheLoad) {
  auto gate = std::make_shared<GateLog>();
  run([&] { call(newStream(std::make_unique<GatedSource>(gate)), "open"); });
  gate->waitForLoads(1);
  // The close waits for the running load, which the gate lets end once the close has begun.
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    gate->openGate();
  });
  movie.stop();
  opener.join();
  std::lock_guard<std::mutex> hold(gate->lock);
  EXPECT_TRUE(gate->deleted);
  EXPECT_FALSE(gate->deletedWhileLoading);
  EXPECT_EQ(gate->loadsReturned, 1);
}

TEST_F(MediaStreamScript, TheSettingsAreCheckedAndAStreamWithoutReaderRefusesToRead) {
  run([&] {
    Atom bare = construct(toplevel->platformClass(scripts_platform_ids::kClass_InputMediaStream));
    EXPECT_EQ(errorOf([&] { call(bare, "readInt"); }), 2029) << "no reader";
    EXPECT_EQ(errorOf([&] { call(bare, "open"); }), -1);
    struct {
      const char* property;
      Atom value;
      int32_t error;
    } const settings[] = {
        {"endian", str("LittleEndian"), 2008}, {"endian", korvex::kNullStringAtom, 2007},
        {"endian", str("littleEndian"), -1},   {"objectEncoding", num(1), 2008},
        {"objectEncoding", num(0), -1},
    };
    for (const auto& s : settings) EXPECT_EQ(errorOf([&] { set(bare, s.property, s.value); }), s.error);
    EXPECT_EQ(text(get(bare, "endian")), "littleEndian");
    EXPECT_EQ(number(get(bare, "objectEncoding")), 0);
    Atom stream = newStream(std::make_unique<BytesSource>(10));
    EXPECT_EQ(errorOf([&] { call(stream, "readBytes", {korvex::kNullObjectAtom}); }), 2029);
  });
}

// A source that cannot load reports "ioError" 2032; an empty one completes at once instead of waiting for
// bytes that never come.
// After it, the stream has no reader: reads raise IOError 2029 and open and close do nothing.
TEST_F(MediaStreamScript, AFailedSourceReportsAStreamError) {
  Atom stream = 0;
  run([&] {
    stream = newStream(std::make_unique<BytesSource>(10, false));
    call(stream, "open");
  });
  drainUntil("ioError 2032");
  EXPECT_EQ(events, std::vector<std::string>{"ioError 2032"});
  EXPECT_EQ(errorOf([&] { get(stream, "bytesAvailable"); }), 2029);
  EXPECT_EQ(errorOf([&] { call(stream, "readByte"); }), 2029);
  EXPECT_EQ(static_cast<InputMediaStreamObject*>(object(stream))->reader, nullptr);
  call(stream, "open");
  call(stream, "close");
  for (int i = 0; i < 20; ++i) movie.p->processAsyncMessages(1000);
  EXPECT_EQ(events, std::vector<std::string>{"ioError 2032"});
}

TEST_F(MediaStreamScript, AnEmptySourceCompletesAtOnce) {
  Atom empty = 0;
  run([&] {
    empty = newStream(std::make_unique<BytesSource>(0));
    call(empty, "open");
  });
  drainUntil("complete");
  EXPECT_EQ(events, (std::vector<std::string>{"progress 0/0", "complete"}));
  EXPECT_EQ(number(get(empty, "bytesAvailable")), 0);
}

// A picked picture: JPEG when opaque, PNG (which the player's decoder reads back) with transparency.
TEST_F(MediaStreamScript, APickedPictureIsJpegWhenOpaqueAndPngOtherwise) {
  coreplayer::MediaBuffer opaque(image(40, 30, 0xFF));
  ASSERT_TRUE(opaque.load());
  ASSERT_GT(opaque.availableSize(), 4u);
  uint8_t head[2] = {};
  ASSERT_TRUE(opaque.read(head, 0, 2));
  EXPECT_EQ(head[0], 0xFF);
  EXPECT_EQ(head[1], 0xD8);
  // Reads past the end, also with an offset beyond it, fail instead of wrapping.
  const uint32_t size = opaque.availableSize();
  EXPECT_FALSE(opaque.read(head, size - 1, 2));
  EXPECT_FALSE(opaque.read(head, size + 10, 0));
  EXPECT_TRUE(opaque.read(head, size, 0));

  const auto picture = image(17, 9, 0x00);
  coreplayer::MediaBuffer transparent(picture);
  ASSERT_TRUE(transparent.load());
  std::vector<uint8_t> bytes(transparent.availableSize());
  ASSERT_TRUE(transparent.read(bytes.data(), 0, uint32_t(bytes.size())));
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_EQ(std::memcmp(bytes.data(), "\x89PNG", 4), 0);
  coreplayer::BitmapBits bits;
  coreplayer::PngDecoder decoder(bytes.data(), bytes.size(), &bits, nullptr);
  ASSERT_TRUE(decoder.decode());
  ASSERT_EQ(bits.getWidth(), 17);
  ASSERT_EQ(bits.getHeight(), 9);
  bits.lockBits(false);
  for (int32_t y = 0; y < 9; ++y)
    for (int32_t x = 0; x < 17; ++x) EXPECT_EQ(bits.getPixel(x, y), picture->pixel(x, y)) << x << "," << y;
  bits.unlockBits();
  EXPECT_FALSE(coreplayer::MediaBuffer(nullptr).load());
}

// The media event of a picked picture: a promise with the stream and the type, without location.
TEST_F(MediaStreamScript, AStreamMediaEventCarriesAPromiseOverTheStream) {
  Atom stream = 0, dispatcher = 0, promise = 0;
  run([&] {
    stream = newStream(std::make_unique<BytesSource>(10));
    dispatcher = construct(toplevel->platformClass(scripts_platform_ids::kClass_EventDispatcher));
    set(root()->toAtom(), "dispatcher", dispatcher);
    call(dispatcher, "addEventListener", {str("select"), handler()});
  });
  describe = [&](korvex::ScriptObject* e) {
    promise = get(e->toAtom(), "data");
    return text(get(e->toAtom(), "type"));
  };
  static_cast<coreplayer::EventDispatcherObject*>(object(dispatcher))
      ->dispatchMediaEventForStream(core->internConstantString("select"), false, false, object(stream),
                                    core->internConstantString("image"));
  ASSERT_EQ(events, std::vector<std::string>{"select"});
  auto* p = dynamic_cast<coreplayer::MediaPromiseObject*>(object(promise));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(text(get(promise, "mediaType")), "image");
  EXPECT_EQ(get(promise, "relativePath"), korvex::kNullStringAtom);
  EXPECT_EQ(p->uri.get(), nullptr);
  EXPECT_EQ(p->mediaStream.get(), object(stream));
}

TEST_F(MediaStreamScript, TheAudioDeviceManagerOffersNothing) {
  run([&] {
    Atom cls = toplevel->platformClass(scripts_platform_ids::kClass_AudioDeviceManager)->toAtom();
    EXPECT_EQ(get(cls, "isSupported"), korvex::kFalseAtom);
    EXPECT_EQ(call(cls, "getInstance"), korvex::kNullObjectAtom);
    EXPECT_EQ(get(cls, "audioDeviceManager"), korvex::kNullObjectAtom);
  });
}

}  // namespace
}  // namespace natives_testing
