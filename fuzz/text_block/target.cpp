// Arbitrary bytes as script-level operations on a TextBlock over the real natives, in the code context of a
// script movie on a booted platform core: content trees of text elements with arbitrary UTF-16 (surrogates,
// soft hyphens, controls), graphic and group elements, formats and font descriptions, rotations, justifiers
// and tab stops, line creation and recreation at widths and fit flags from the bytes, releases, validity
// changes, text edits, atom and boundary queries. Every operation ends in nothing or in a script error;
// nothing may crash, the engine gate is free after every operation and the core's frame chains are
// unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "fuzz/byte_input.h"
#include "fuzz/script_outcome.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/movie/timeline/script_player.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "tests/player/test_player.h"
#include "tests/support/platform_movie.h"
#include "text/engine/natives/classes/engine_natives.h"
#include "text/engine/natives/engine_context.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/lib/array_class.h"
#include "vm/lib/vector_class.h"
#include "vm/lib/vector_object.h"
#include "vm/lib/vm_string.h"

namespace {

using korvex::Atom;
using tarro::fuzzing::ByteInput;
namespace ids = scripts_platform_ids;

constexpr int kPool = 12;  // elements, formats and lines the operations pick from
constexpr int kMaxOps = 48;
constexpr int kMaxUnits = 48;

struct World {
  World() {
    player = world.makePlayer();
    player->enter([&] {
      core = tarro::support::bootPlatformCore(player);
      movie = player->rootMovie();
      movie->setRootMovie(movie, false);
      movie->actionScript3 = movie->securityContextAS3 = true;
      movie->swfVersion = 10;
      toplevel = core->toplevelForMovie(movie);
      keep = static_cast<void**>(player->gc->allocRootMemory(kRoots * sizeof(void*)));
    });
    if (!toplevel) std::abort();
  }
  static constexpr int kRoots = 4 + 3 * kPool;
  tarro::testing::TestPlayerWorld world;
  tarro::testing::TestPlayer* player = nullptr;
  coreplayer::PlayerAvmCore* core = nullptr;
  coreplayer::PlayerToplevel* toplevel = nullptr;
  coreplayer::ScriptPlayer* movie = nullptr;
  void** keep = nullptr;
};

World& world() {
  static World* w = new World();
  return *w;
}

// The operations' state, rooted in the world's slots: 0 the block, 1 a shape, then elements, formats, lines.
struct Run {
  World& w;
  ByteInput& in;
  korvex::AvmCore* core() { return w.core; }
  korvex::Toplevel* top() { return w.toplevel; }

  Atom slot(int i) {
    void* p = w.keep[i];
    return p ? static_cast<korvex::ScriptObject*>(p)->toAtom() : korvex::kNullObjectAtom;
  }
  void put(int i, Atom a) {
    w.keep[i] =
        korvex::isObject(a) && !korvex::isNull(a) ? reinterpret_cast<void*>(korvex::atomPointer(a)) : nullptr;
  }
  Atom block() { return slot(0); }
  Atom element(uint8_t b) { return slot(4 + b % kPool); }
  Atom format(uint8_t b) { return slot(4 + kPool + b % kPool); }
  Atom line(uint8_t b) { return slot(4 + 2 * kPool + b % kPool); }

  korvex::Multiname name(const char* n) {
    return korvex::Multiname(core()->findPublicNamespace(), core()->internStringLatin1(n));
  }
  Atom str(const char* s) { return core()->newStringUTF8Cstr(s)->toAtom(); }
  Atom num(double d) { return core()->doubleToAtom(d); }
  Atom integer(int32_t i) { return korvex::AvmCore::intToAtom(i); }
  Atom boolean(bool b) { return b ? korvex::kTrueAtom : korvex::kFalseAtom; }
  Atom construct(int32_t classIndex, std::initializer_list<Atom> args) {
    korvex::ClassClosure* c = w.toplevel->platformClass(classIndex);
    Atom argv[8] = {c->toAtom()};
    int n = 0;
    for (Atom a : args) argv[++n] = a;
    return c->construct(n, argv);
  }
  Atom call(Atom receiver, const char* method, std::initializer_list<Atom> args) {
    Atom argv[8] = {receiver};
    int n = 0;
    for (Atom a : args) argv[++n] = a;
    return top()->callProperty(receiver, name(method), n, argv);
  }
  void set(Atom receiver, const char* property, Atom value) {
    top()->setProperty(receiver, name(property), value, korvex::toVTable(top(), receiver));
  }
  // A name of the list (the last entry for the bytes' overflow: an unknown name).
  Atom pick(std::initializer_list<const char*> names) {
    const uint8_t b = in.byte();
    const size_t k = b % (names.size() + 1);
    return str(k < names.size() ? names.begin()[k] : "bogus");
  }
  double width() {
    static const double widths[] = {0, 1, 8, 30, 90, 200, 1000, 1000000, -5, 1000001};
    const double base = widths[in.byte() % 10];
    return base + (in.byte() % 4) * 0.37;
  }
  Atom text() {
    const int n = in.byte() % kMaxUnits;
    std::u16string units;
    for (int i = 0; i < n; ++i) {
      const uint8_t kind = in.byte(), low = in.byte();
      static const char16_t bases[8] = {0x0000, 0x0020, 0x0040, 0x0600, 0x05C0, 0x4E00, 0x0900, 0x0000};
      if (kind < 0xC0)
        units.push_back(char16_t(bases[kind & 7] + (low & 0x3F)));
      else if (kind < 0xD0)
        units.push_back(u'\u00AD');
      else if (kind < 0xE0)
        units.push_back(char16_t(0xD800 + ((kind & 1) << 10) + low));  // surrogates, paired or not
      else
        units.push_back(char16_t(kind << 8 | low));
    }
    return core()->newStringUTF16(units.data(), int32_t(units.size()))->toAtom();
  }
  Atom newFormat() {
    Atom description = construct(
        ids::kClass_FontDescription,
        {pick({"DejaVu Sans", "_sans", "  NoSuch , DejaVu Sans ", "Droid Sans Fallback", "_serif", ""})});
    Atom f = construct(ids::kClass_ElementFormat, {description, num(double(in.byte() % 64) - 2)});
    const uint8_t which = in.byte();
    if (which & 1) set(f, "textRotation", pick({"rotate0", "rotate90", "rotate180", "rotate270", "auto"}));
    if (which & 2) set(f, "kerning", pick({"on", "off", "auto"}));
    if (which & 4) set(f, "ligatureLevel", pick({"none", "minimum", "common", "uncommon", "exotic"}));
    if (which & 8) set(f, "breakOpportunity", pick({"auto", "none", "any", "all"}));
    if (which & 16)
      set(f, "typographicCase",
          pick({"default", "title", "caps", "smallCaps", "uppercase", "lowercase", "capsAndSmallCaps"}));
    if (which & 32) set(f, "baselineShift", num(double(int8_t(in.byte()))));
    if (which & 64) set(f, "trackingLeft", num(double(int8_t(in.byte()))));
    if (which & 128)
      set(f, "alignmentBaseline",
          pick({"roman", "ascent", "descent", "ideographicTop", "ideographicCenter", "useDominantBaseline"}));
    return f;
  }
  Atom elementVector(uint8_t count) {
    korvex::VectorObject* v =
        korvex::VectorClass::newVector(top(), w.toplevel->platformClass(ids::kClass_ContentElement), 0);
    for (int i = 0; i < count % 5; ++i) {
      Atom e = element(in.byte());
      v->push(&e, 1);
    }
    return v->toAtom();
  }
  Atom previousLine() { return (in.byte() & 3) ? line(in.byte()) : korvex::kNullObjectAtom; }
  void keepLine(Atom made) {
    const int at = 4 + 2 * kPool + in.byte() % kPool;
    if (korvex::isObject(made) && !korvex::isNull(made)) put(at, made);
  }

  void step() {
    const uint8_t op = in.byte();
    switch (op % 18) {
      case 0: {
        const int at = 4 + in.byte() % kPool;
        put(at, construct(ids::kClass_TextElement, {text(), format(in.byte())}));
        break;
      }
      case 1: {
        const int at = 4 + in.byte() % kPool;
        put(at, construct(ids::kClass_GraphicElement,
                          {(in.byte() & 1) ? slot(1) : korvex::kNullObjectAtom, num(in.byte() % 80),
                           num(in.byte() % 80), format(in.byte())}));
        break;
      }
      case 2: {
        const int at = 4 + in.byte() % kPool;
        put(at, construct(ids::kClass_GroupElement,
                          {elementVector(in.byte()),
                           (in.byte() & 1) ? format(in.byte()) : korvex::kNullObjectAtom}));
        break;
      }
      case 3:
        set(block(), "content", element(in.byte()));
        break;
      case 4: {
        const int at = 4 + kPool + in.byte() % kPool;
        put(at, newFormat());
        break;
      }
      case 5: {
        Atom e = element(in.byte());
        set(e, "textRotation", pick({"rotate0", "rotate90", "rotate180", "rotate270"}));
        break;
      }
      case 6: {
        const uint8_t which = in.byte();
        if (which & 1) set(block(), "lineRotation", pick({"rotate0", "rotate90", "rotate180", "rotate270"}));
        if (which & 2) set(block(), "bidiLevel", integer(int32_t(in.byte() % 4) - 1));
        if (which & 4)
          set(block(), "baselineZero",
              pick({"roman", "ascent", "descent", "ideographicTop", "ideographicCenter",
                    "ideographicBottom"}));
        if (which & 8)
          set(block(), "textJustifier",
              (in.byte() & 1)
                  ? construct(ids::kClass_EastAsianJustifier,
                              {str("ja"), pick({"unjustified", "allButLast", "allIncludingLast"})})
                  : construct(ids::kClass_SpaceJustifier,
                              {str("en"), pick({"unjustified", "allButLast", "allIncludingLast"}),
                               boolean(in.byte() & 1)}));
        break;
      }
      case 7: {
        korvex::VectorObject* stops =
            korvex::VectorClass::newVector(top(), w.toplevel->platformClass(ids::kClass_TabStop), 0);
        for (int i = in.byte() % 4; i > 0; --i) {
          Atom stop = construct(ids::kClass_TabStop,
                                {pick({"start", "center", "end", "decimal"}), num(in.byte()), str(".")});
          stops->push(&stop, 1);
        }
        set(block(), "tabStops", stops->toAtom());
        break;
      }
      case 8:
      case 9:
      case 10:
        keepLine(call(block(), "createTextLine",
                      {previousLine(), num(width()), num(in.byte() % 100), boolean(in.byte() & 1)}));
        break;
      case 11:
        keepLine(call(block(), "recreateTextLine", {line(in.byte()), previousLine(), num(width())}));
        break;
      case 12:
        call(block(), "releaseLines", {line(in.byte()), line(in.byte())});
        break;
      case 13: {
        Atom l = line(in.byte());
        const int32_t index = int32_t(in.byte() % 8) - 1;
        switch (in.byte() % 6) {
          case 0:
            call(l, "getAtomBounds", {integer(index)});
            break;
          case 1:
            call(l, "getAtomIndexAtPoint", {num(in.byte() - 20.0), num(in.byte() - 40.0)});
            break;
          case 2:
            call(l, "getAtomIndexAtCharIndex", {integer(index)});
            break;
          case 3:
            call(l, "getAtomGraphic", {integer(index)});
            break;
          case 4:
            call(l, "getAtomTextRotation", {integer(index)});
            break;
          default:
            call(l, "getBaselinePosition", {pick({"roman", "ascent", "descent", "ideographicTop"})});
            break;
        }
        break;
      }
      case 14: {
        static const char* queries[] = {"findNextAtomBoundary", "findPreviousAtomBoundary",
                                        "findNextWordBoundary", "findPreviousWordBoundary",
                                        "getTextLineAtCharIndex"};
        call(block(), queries[in.byte() % 5], {integer(int32_t(in.byte() % 64) - 2)});
        break;
      }
      case 15: {
        Atom e = element(in.byte());
        call(e, "replaceText", {integer(in.byte() % 8), integer(in.byte() % 8), text()});
        break;
      }
      case 16: {
        Atom l = line(in.byte());
        set(l, "validity", pick({"valid", "possiblyInvalid", "invalid", "static"}));
        break;
      }
      default:
        call(block(), "releaseLineCreationData", {});
        break;
    }
  }
};

}  // namespace

// Pools keep plain vectors inside collected objects, whose pages the leak checker does not scan: every such
// vector would look lost. Memory growth is what the fuzzer's RSS limit watches instead.
extern "C" int __lsan_is_turned_off() {
  return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  World& w = world();
  w.player->enter([&] {
    korvex::MethodFrame* const frames = w.core->currentMethodFrame;
    korvex::ExceptionFrame* const tries = w.core->exceptionFrame;
    {
      auto* context =
          coreplayer::PlayerCodeContext::create(w.player->gc, w.core->domainEnvOfMovie(w.movie), w.movie,
                                                w.core->scriptHooks()->securityContextOf(w.movie));
      korvex::MethodFrame frame(w.core, static_cast<korvex::CodeContext*>(context));
      ByteInput in(data, size);
      Run r{w, in};
      for (int i = 0; i < World::kRoots; ++i) w.keep[i] = nullptr;
      tarro::fuzzing::outcome(w.core, w.toplevel, [&] {
        r.put(0, r.construct(ids::kClass_TextBlock, {}));
        r.put(1, r.construct(ids::kClass_Shape, {}));
        r.put(4 + kPool,
              r.construct(ids::kClass_ElementFormat,
                          {r.construct(ids::kClass_FontDescription, {r.str("DejaVu Sans")}), r.num(20)}));
      });
      for (int op = 0; op < kMaxOps && !in.empty(); ++op) {
        if (tarro::fuzzing::outcome(w.core, w.toplevel, [&] { r.step(); }) == 2) std::abort();
        textengine::TextEngineGateScope gate(
            coreplayer::engine_natives::gateOf(w.toplevel->platformClass(ids::kClass_TextBlock)), true);
        if (!gate.acquired()) std::abort();
      }
      for (int i = 0; i < World::kRoots; ++i) w.keep[i] = nullptr;
    }
    if (w.core->currentMethodFrame != frames || w.core->exceptionFrame != tries) std::abort();
  });
  return 0;
}
