// The shader job engine with a program handed to it directly (the factory makes none on this system):
// jobs played by the probe movie in the real player, their rows filled by the player's worker threads and
// completed by its idle work on the virtual clock, into a BitmapData, a ByteArray and a Vector.<Number>.
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "natives/display/bitmap_objects.h"
#include "natives/display/shader_jobs.h"
#include "natives/display/shader_objects.h"
#include "player/core/player/core_player.h"
#include "render/soft/bitmap_core.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "tests/natives/display/probe_movie.h"
#include "vm/lib/amf_value_kinds.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/vector_class.h"
#include "vm/lib/vector_object.h"

namespace natives_testing {
namespace {

namespace ids = scripts_platform_ids;
using coreplayer::ShaderJobObject;

// Pixel (x, y) is the word 0xFF00XXYY; as floats, (x, y, 0.5).
class CoordinateProgram final : public coreplayer::ShaderJobProgram {
 public:
  int32_t outputChannels() const override { return 3; }
  void runPixels(int32_t x, int32_t y, int32_t count, bool pixels, void* out) override {
    for (int32_t i = 0; i < count; i++) {
      if (pixels) {
        static_cast<uint32_t*>(out)[i] = 0xFF000000u | uint32_t(x + i) << 8 | uint32_t(y);
      } else {
        float* p = static_cast<float*>(out) + size_t(i) * 3;
        p[0] = float(x + i);
        p[1] = float(y);
        p[2] = 0.5f;
      }
    }
  }
};

class ShaderJobTest : public ProbeMovie {
 protected:
  void inMovie(const std::function<void()>& work) {
    ASSERT_TRUE(play(probeMovie(13), [&] {
      if (errorOf(work) != -1) ADD_FAILURE() << "uncaught: " << text(thrown);
    }));
  }
  Atom make(int32_t classIndex, std::initializer_list<Atom> args = {}) {
    return construct(toplevel->platformClass(classIndex), args);
  }
  Atom shaderWithData() {
    Atom bytes = construct(toplevel->builtinClass(korvex::kAmfByteArrayClassIndex));
    call(bytes, "writeByte", {integer(1)});
    return make(ids::kClass_Shader, {bytes});
  }
  Atom job(Atom target, int32_t w = 0, int32_t h = 0) {
    Atom made = make(ids::kClass_ShaderJob, {shaderWithData(), target, integer(w), integer(h)});
    call(made, "addEventListener", {str("complete"), handler()});
    return made;
  }
  static ShaderJobObject* jobOf(Atom a) { return static_cast<ShaderJobObject*>(object(a)); }
  int32_t startError(Atom j, bool wait = false) {
    return errorOf(
        [&] { coreplayer::startShaderJob(jobOf(j), std::make_shared<CoordinateProgram>(), wait); });
  }
};

TEST_F(ShaderJobTest, ABitmapJobCompletesOnALaterStepWithItsEvent) {
  coreplayer::BitmapDataObject* bitmap = nullptr;
  Atom started = 0;
  inMovie([&] {
    Atom target = make(ids::kClass_BitmapData, {integer(37), integer(21), korvex::kFalseAtom, num(0)});
    started = job(target);
    EXPECT_EQ(startError(started), -1);
    EXPECT_TRUE(korvex::isNull(get(started, "target"))) << "a started job lets go of its target";
    EXPECT_EQ(startError(started), 2172) << "a job starts once";
    bitmap = static_cast<coreplayer::BitmapDataObject*>(object(target));
    keep[0] = bitmap;
    keep[1] = object(started);
  });
  auto& manager = coreplayer::ScriptShaderJobManager::of(movie.p);
  EXPECT_EQ(manager.workerCount(), std::min(movie.p->processorCount(), 16));
  // The workers are real threads: the player steps on until they are done, within a real-time bound.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (events.empty() && std::chrono::steady_clock::now() < deadline) {
    movie.runFor(10, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(events, (std::vector<std::string>{"complete"}));
  coreplayer::SBitmapCore* core = bitmap->bitmapCore();
  bool all = true;
  for (int32_t y = 0; y < 21; y++)
    for (int32_t x = 0; x < 37; x++)
      all = all && core->row(y)[x] == (0xFF000000u | uint32_t(x) << 8 | uint32_t(y));
  EXPECT_TRUE(all) << "every worker's rows, the last partial group of four included";
  movie.p->enter(
      [&] { EXPECT_EQ(number(get(static_cast<korvex::ScriptObject*>(keep[1])->toAtom(), "progress")), 1); });
}

TEST_F(ShaderJobTest, AWaitedJobFillsByteArraysAndVectorsWithoutEvents) {
  inMovie([&] {
    for (const char* endian : {"littleEndian", "bigEndian"}) {
      Atom bytes = construct(toplevel->builtinClass(korvex::kAmfByteArrayClassIndex));
      set(bytes, "endian", str(endian));
      call(bytes, "writeByte", {integer(9)});
      EXPECT_EQ(startError(job(bytes, 5, 3), true), -1);
      EXPECT_EQ(number(get(bytes, "length")), 5 * 3 * 3 * 4) << endian;
      set(bytes, "position", integer((2 * 5 + 4) * 3 * 4));
      EXPECT_EQ(number(call(bytes, "readFloat")), 4) << endian;
      EXPECT_EQ(number(call(bytes, "readFloat")), 2);
      EXPECT_EQ(number(call(bytes, "readFloat")), 0.5);
    }
    korvex::TypedVectorClass* numbers =
        korvex::VectorClass::getTypedVectorClass(toplevel, toplevel->builtinClass(korvex::kNumberClassIndex));
    Atom vector = numbers->newVector(7, false)->toAtom();
    EXPECT_EQ(startError(job(vector, 2, 4), true), -1);
    EXPECT_EQ(number(get(vector, "length")), 2 * 4 * 3);
    EXPECT_EQ(number(get(vector, "21")), 1) << "row 3, pixel 1: x";
    EXPECT_EQ(number(get(vector, "22")), 3) << "y";
  });
  EXPECT_TRUE(events.empty()) << "a synchronous start dispatches nothing";
}

TEST_F(ShaderJobTest, SizesCancelAndDisposedTargets) {
  inMovie([&] {
    Atom bytes = construct(toplevel->builtinClass(korvex::kAmfByteArrayClassIndex));
    EXPECT_EQ(startError(job(bytes, 0, 3)), 2004) << "no width";
    EXPECT_EQ(startError(job(bytes, 3, 0)), 2004);
    Atom tooWide = job(bytes, 8192, 1);
    EXPECT_EQ(startError(tooWide), 1000);
    EXPECT_EQ(startError(tooWide), 2007) << "unstarted, but its target went once the checks passed";
    Atom disposed = make(ids::kClass_BitmapData, {integer(4), integer(4)});
    call(disposed, "dispose");
    EXPECT_EQ(startError(job(disposed)), 2004);

    // A cancelled job's rows reach nothing.
    Atom target = make(ids::kClass_BitmapData, {integer(8), integer(8), korvex::kFalseAtom, num(0xFF123456)});
    Atom cancelled = job(target);
    call(cancelled, "cancel");
    EXPECT_EQ(startError(cancelled, true), -1);
    EXPECT_EQ(static_cast<coreplayer::BitmapDataObject*>(object(target))->bitmapCore()->row(3)[3],
              0xFF123456u);
  });
  movie.runFor(50, 10);
  EXPECT_TRUE(events.empty());
}

// With no program a blend shader draws as the normal blend: the blend mode reads "shader" and the stage's
// pixels are those of the bitmap over the white stage.
TEST_F(ShaderJobTest, ABlendShaderTakesNoVisibleEffect) {
  inMovie([&] {
    Atom data = make(ids::kClass_BitmapData, {integer(4), integer(4), korvex::kTrueAtom, num(0x80FF0000)});
    Atom shown = make(ids::kClass_Bitmap, {data});
    set(shown, "x", num(10));
    set(shown, "y", num(10));
    set(shown, "blendShader", shaderWithData());
    EXPECT_EQ(text(get(shown, "blendMode")), "shader");
    call(root()->toAtom(), "addChild", {shown});
  });
  movie.runFor(100, 10);
  EXPECT_EQ(movie.pixel(11, 11), 0xFFFF7F7Fu) << "half red over white";
  EXPECT_EQ(movie.pixel(14, 11), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace natives_testing
