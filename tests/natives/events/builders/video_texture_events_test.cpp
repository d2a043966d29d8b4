// A VideoTexture's events in the natives' shared world: the render state's status and colour-space names,
// "textureReady" once for each new frame of a fake video source, and the creation by a fake Stage3D context
// that cannot make a texture.
#include "natives/events/video_texture_events.h"

#include <string>
#include <vector>

#include "tests/natives/support/natives_world.h"

namespace natives_testing {
namespace {

using coreplayer::EventDispatcherObject;
using coreplayer::EventObject;

class FakeSource : public coreplayer::VideoTextureSource {
 public:
  uint64_t frameNumber() const override { return frames; }
  uint64_t frames = 0;
};

// A context that makes the texture it was given (null: none).
class FakeContext : public coreplayer::VideoTextureContext {
 public:
  EventDispatcherObject* contextObject() const override { return context; }
  EventDispatcherObject* makeVideoTexture() override { return texture; }
  EventDispatcherObject* context = nullptr;
  EventDispatcherObject* texture = nullptr;
};

class VideoTextureEventsTest : public NativesWorld {
 protected:
  // A dispatcher kept in keep[10] whose listener "l" (keep[11]) hears `types`; the events it sees are kept
  // in keep[20] onwards, their count in `seen`.
  EventDispatcherObject* listenedFor(std::initializer_list<const char*> types) {
    Atom d = newDispatcher();
    keep[10] = object(d);
    Atom l = newListener("l");
    keep[11] = object(l);
    for (const char* t : types) add(d, t, handlerOf(l));
    actions["l"] = [&](EventObject* e) { keep[20 + (seen++ % 8)] = e; };
    return dispatcherOf(d);
  }
  Atom last() { return static_cast<EventObject*>(keep[20 + (seen - 1) % 8])->toAtom(); }
  int seen = 0;
};

TEST_F(VideoTextureEventsTest, TheRenderStateCarriesTheStatusOfItsKindAndTheColourSpaceOfItsIndex) {
  struct Case {
    int32_t kind;
    int32_t colorSpace;
    const char* status;
    const char* colorSpaceName;
  };
  const Case cases[] = {
      {2, 0, "accelerated", "BT.601"},
      {1, 16, "software", "BT.601 full range"},
      {0, 6, "unavailable", "RGB"},
      {3, 1, "unavailable", "BT.709"},
      {-1, 2, "unavailable", "SMP240M"},
      {2, 3, "accelerated", "USFCC"},
      {2, 4, "accelerated", "Custom"},
      {2, 5, "accelerated", "Unknown"},
      {2, 7, "accelerated", "Unknown"},
      {2, 15, "accelerated", "Unknown"},
      {2, 17, "accelerated", "BT.709 full range"},
      {2, 18, "accelerated", "SMP240M full range"},
      {2, 19, "accelerated", "USFCC full range"},
      {2, 20, "accelerated", "Custom full range"},
      {2, 21, "accelerated", "Unknown"},
      {2, 22, "accelerated", "Unknown"},
      {2, -1, "accelerated", "Unknown"},
  };
  run([&] {
    EventDispatcherObject* texture = listenedFor({"renderState"});
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.colorSpace));
      const int before = seen;
      coreplayer::dispatchRenderState(c.kind, c.colorSpace, texture);
      ASSERT_EQ(seen, before + 1);
      EXPECT_EQ(text(get(last(), "type")), "renderState");
      EXPECT_EQ(text(get(last(), "status")), c.status);
      EXPECT_EQ(text(get(last(), "colorSpace")), c.colorSpaceName);
      EXPECT_EQ(text(get(last(), "bubbles")), "false");
    }
  });
}

TEST_F(VideoTextureEventsTest, TextureReadyGoesOutOnceForEachNewFrameOfTheSource) {
  run([&] {
    EventDispatcherObject* texture = listenedFor({"textureReady"});
    coreplayer::VideoTextureSourceStore store;
    FakeSource source, other;
    // No source, or a source without a frame: nothing.
    EXPECT_FALSE(coreplayer::dispatchTextureReadyIfNew(texture, store));
    store.attach(&source);
    EXPECT_EQ(store.source(), &source);
    EXPECT_FALSE(coreplayer::dispatchTextureReadyIfNew(texture, store));
    EXPECT_EQ(seen, 0);
    // One event per new frame, however often asked.
    source.frames = 1;
    EXPECT_TRUE(coreplayer::dispatchTextureReadyIfNew(texture, store));
    EXPECT_FALSE(coreplayer::dispatchTextureReadyIfNew(texture, store));
    ASSERT_EQ(seen, 1);
    EXPECT_EQ(text(get(last(), "type")), "textureReady");
    source.frames = 3;
    EXPECT_TRUE(coreplayer::dispatchTextureReadyIfNew(texture, store));
    EXPECT_FALSE(coreplayer::dispatchTextureReadyIfNew(texture, store));
    EXPECT_EQ(seen, 2);
    // Another source that already has frames has a new one for the texture.
    other.frames = 3;
    store.attach(&other);
    EXPECT_TRUE(coreplayer::dispatchTextureReadyIfNew(texture, store));
    EXPECT_EQ(seen, 3);
    store.attach(nullptr);
    EXPECT_FALSE(coreplayer::dispatchTextureReadyIfNew(texture, store));
  });
}

TEST_F(VideoTextureEventsTest, AContextThatCannotMakeAVideoTextureRaisesError3684) {
  run([&] {
    FakeContext context;
    context.context = dispatcherOf(newDispatcher());
    keep[10] = context.context;
    EXPECT_EQ(errorOf([&] { coreplayer::createVideoTexture(context); }), 3684);
    context.texture = dispatcherOf(newDispatcher());
    keep[11] = context.texture;
    EventDispatcherObject* made = nullptr;
    EXPECT_EQ(errorOf([&] { made = coreplayer::createVideoTexture(context); }), -1);
    EXPECT_EQ(made, context.texture);
  });
}

}  // namespace
}  // namespace natives_testing
