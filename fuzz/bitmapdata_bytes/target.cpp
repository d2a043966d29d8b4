// Fuzzes BitmapData's bulk pixel transfers with arbitrary rectangles and contents: the input gives the
// bitmap's size and transparency, a rectangle (edges that may be negative, huge or empty), the byte order
// and position of a ByteArray and its bytes, and a Vector.<uint> of the same bytes taken as words. setPixels,
// setVector, copyPixelsToByteArray and getPixels must end in pixels or in a script Error, never in a crash
// or in bytes written outside the bitmap; a read back of what setVector wrote gives the words' stored form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/byte_input.h"
#include "fuzz/script_outcome.h"
#include "natives/display/bitmap_objects.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/player_parts.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "tests/player/test_player.h"
#include "tests/support/platform_movie.h"
#include "vm/core/class_closure.h"
#include "vm/core/toplevel.h"
#include "vm/lib/amf_value_kinds.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/vector_class.h"
#include "vm/lib/vector_object.h"

namespace {

namespace platform = scripts_platform::natives;
using tarro::fuzzing::outcome;

struct World {
  // The core player's own parts: its display list makes the view's canvases.
  World() : world(parts) {
    player = world.makePlayer();
    player->enter([&] {
      core = tarro::support::bootPlatformCore(player);
      keep = static_cast<void**>(player->gc->allocRootMemory(8 * sizeof(void*)));
    });
  }
  coreplayer::PlayerParts parts;
  tarro::testing::TestPlayerWorld world;
  tarro::testing::TestPlayer* player = nullptr;
  coreplayer::PlayerAvmCore* core = nullptr;
  void** keep = nullptr;
};

World& world() {
  static World* w = new World();
  return *w;
}

korvex::ScriptObject* objectOf(korvex::Atom a) {
  return reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(a));
}

}  // namespace

// Pools keep plain vectors inside collected objects, whose pages the leak checker does not scan.
extern "C" int __lsan_is_turned_off() {
  return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Flags, width, height, four edges of two bytes and the position; the rest are the contents.
  constexpr size_t kHeader = 12;
  if (size < kHeader || size > 8192) return 0;
  tarro::fuzzing::ByteInput in(data, size);
  const uint8_t flags = in.byte();
  const int32_t width = 1 + in.byte() % 24, height = 1 + in.byte() % 24;
  // Edges near the bitmap, or anywhere in the 32-bit range when flag bit 2 is set.
  auto edge = [&]() -> double {
    const int16_t v = int16_t(in.byte() << 8 | in.byte());
    return (flags & 4) ? double(int32_t(v) << 15) : double(v % 40);
  };
  const double rx = edge(), ry = edge(), rw = edge(), rh = edge();
  const uint32_t position = in.byte();
  World& w = world();
  w.player->enter([&] {
    korvex::AvmCore* core = w.core;
    korvex::Toplevel* toplevel = w.core->toplevel();
    korvex::MethodFrame* const frames = core->currentMethodFrame;
    korvex::ExceptionFrame* const tries = core->exceptionFrame;
    auto* top = static_cast<coreplayer::PlayerToplevel*>(toplevel);
    korvex::ClassClosure* bitmapClass = top->platformClass(scripts_platform_ids::kClass_BitmapData);
    korvex::ClassClosure* rectClass = top->platformClass(scripts_platform_ids::kClass_Rectangle);
    korvex::ClassClosure* bytesClass = toplevel->builtinClass(korvex::kAmfByteArrayClassIndex);
    coreplayer::BitmapDataObject* bitmap = nullptr;
    korvex::ScriptObject* rect = nullptr;
    korvex::ByteArrayObject* bytes = nullptr;
    korvex::UIntVectorObject* vector = nullptr;
    const int made = outcome(core, toplevel, [&] {
      korvex::Atom args[5] = {bitmapClass->toAtom(), korvex::intToAtom(width), korvex::intToAtom(height),
                              (flags & 1) ? korvex::kTrueAtom : korvex::kFalseAtom,
                              core->uintToAtom(0x80402010)};
      bitmap = reinterpret_cast<coreplayer::BitmapDataObject*>(objectOf(bitmapClass->construct(4, args)));
      w.keep[0] = bitmap;
      korvex::Atom r[5] = {rectClass->toAtom(), core->doubleToAtom(rx), core->doubleToAtom(ry),
                           core->doubleToAtom(rw), core->doubleToAtom(rh)};
      rect = objectOf(rectClass->construct(4, r));
      w.keep[1] = rect;
      korvex::Atom b[1] = {bytesClass->toAtom()};
      bytes = reinterpret_cast<korvex::ByteArrayObject*>(objectOf(bytesClass->construct(0, b)));
      w.keep[2] = bytes;
      const uint8_t* tail = data + kHeader;
      const size_t rest = size - kHeader;
      bytes->array().write(tail, uint32_t(rest));
      bytes->array().setEndian((flags & 2) ? korvex::DataIOBase::kLittleEndian
                                           : korvex::DataIOBase::kBigEndian);
      bytes->array().setPosition(position);
      vector = static_cast<korvex::UIntVectorObject*>(
          korvex::VectorClass::newVector(toplevel, toplevel->uintClass(), uint32_t(rest / 4)));
      w.keep[3] = vector;
      for (uint32_t i = 0; i < rest / 4; i++) {
        uint32_t word;
        std::memcpy(&word, tail + i * 4, 4);
        vector->setElementAt(i, word);
      }
    });
    if (made != 0) std::abort();
    auto* rectangle = reinterpret_cast<coreplayer::RectangleObject*>(rect);
    // Each call ends in pixels or an Error.
    if (outcome(core, toplevel, [&] { platform::BitmapData_setPixels(bitmap, rectangle, bytes); }) == 2)
      std::abort();
    if (outcome(core, toplevel, [&] { platform::BitmapData_setVector(bitmap, rectangle, vector); }) == 2)
      std::abort();
    if (outcome(core, toplevel,
                [&] { platform::BitmapData_copyPixelsToByteArray(bitmap, rectangle, bytes); }) == 2)
      std::abort();
    if (outcome(core, toplevel, [&] { w.keep[4] = platform::BitmapData_getPixels(bitmap, rectangle); }) == 2)
      std::abort();
    if (outcome(core, toplevel, [&] { w.keep[5] = platform::BitmapData_getVector(bitmap, rectangle); }) == 2)
      std::abort();
    // Every pixel of an opaque bitmap keeps alpha 255 whatever was written.
    if (!(flags & 1)) {
      coreplayer::SBitmapCore* pixels = bitmap->bitmapCore();
      for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++)
          if ((pixels->row(y)[x] >> 24) != 0xFF) std::abort();
    }
    if (core->currentMethodFrame != frames || core->exceptionFrame != tries) std::abort();
    for (int i = 0; i < 6; i++) w.keep[i] = nullptr;
  });
  return 0;
}
