// The native half of Graphics.readGraphicsData: the node's drawing list (and, when asked, those of the
// nodes below it, in list order) read back as drawing-data objects. Every fill and every line style opens a
// path; the pen moves, lines and curves drawn while it holds go into it (a fill and a line style that hold
// together each get the geometry). A path is preceded by its style (a GraphicsSolidFill, a
// GraphicsGradientFill, a GraphicsBitmapFill holding a copy of the bitmap, or a GraphicsStroke holding the
// line's solid fill) and closed by a GraphicsEndFill
// after a fill or an empty GraphicsStroke after a line; a line drawn with a bitmap style strokes with a
// GraphicsBitmapFill. Commands are 1 move, 2 line, 3 curve and 6 cubic curve, with their coordinate pairs in
// pixels, whether drawn one by one or by drawPath. Paths of styles that cannot be read back (shader fills,
// gradient and shader strokes) are left out, as are triangle meshes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "natives/display/bitmap_objects.h"
#include "natives/display/graphics_object.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/bitmap_reference.h"
#include "player/movie/draw/drawing_list.h"
#include "player/movie/geom/path_data.h"
#include "player/movie/node/sobject.h"
#include "render/soft/bitmap_core.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/toplevel.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vector_class.h"
#include "vm/lib/vector_object.h"

namespace coreplayer {

namespace {

namespace ids = scripts_platform_ids;

// Twips to pixels in 16.16 fixed point.
constexpr int32_t kTwipsToPixelsFixed = 3276;

// One path as read: its style record (a fill or a line style), and its commands and pixel coordinates.
struct ReadPath {
  DrawRecord style;
  bool stroke = false;
  // A stroke's bitmap style (a bitmap record of the line variant), when the line has one.
  std::optional<DrawRecord> strokeFill;
  int32_t winding = 1;  // 1 even-odd, 2 nonzero (what drawPath gave)
  std::vector<int32_t> commands;
  std::vector<double> data;
};

// The bitmap a bitmap fill record reads, null when it names none.
SBitmapCore* fillBitmapOf(const DrawRecord& r) {
  const DrawBitmapSource* source = r.type() == kDrawBitmap ? r.bitmapSource() : nullptr;
  auto* reference =
      source ? dynamic_cast<BitmapFillReference*>(static_cast<ScriptFillPixels*>(source->bitmap)) : nullptr;
  SBitmapCore* core = reference ? reference->core() : nullptr;
  return core && core->isValid() ? core : nullptr;
}

class DrawingReader {
 public:
  // The paths of one drawing list, appended in drawing order.
  void read(const DrawingList& list) {
    fill_ = line_ = -1;
    list.forEach([&](const DrawRecord& r) {
      switch (r.type()) {
        case kDrawSolidFill:
          fill_ = r.byteAt(4) ? -1 : open(r, false);
          break;
        case kDrawGradient:
        case kDrawBitmap:
        case kDrawShader:
          // A line's bitmap style fills the line from here on; its gradient and shader styles cannot be read
          // back.
          if (r.isLineVariant())
            line_ = line_ >= 0 && r.type() == kDrawBitmap && fillBitmapOf(r) ? strokeWith(r) : -1;
          else
            fill_ = r.type() == kDrawGradient || fillBitmapOf(r) ? open(r, false) : -1;
          break;
        case kDrawEndFill:
          fill_ = -1;
          break;
        case kDrawLineStyle:
          line_ = r.byteAt(2) ? -1 : open(r, true);
          break;
        case kDrawMoveTo:
          // A move the drawing made itself before a path or a mesh is nothing the script drew.
          if (r.byteAt(2) == 0) add(kPathMoveTo, {double(r.i32At(4)), double(r.i32At(8))});
          break;
        case kDrawLineTo:
          add(kPathLineTo, {double(r.i32At(4)), double(r.i32At(8))});
          break;
        case kDrawCurveTo:
          add(kPathCurveTo,
              {double(r.i32At(4)), double(r.i32At(8)), double(r.i32At(12)), double(r.i32At(16))});
          break;
        case kDrawCubicTo:
          add(kPathCubicCurveTo, {double(r.i32At(4)), double(r.i32At(8)), double(r.i32At(12)),
                                  double(r.i32At(16)), double(r.i32At(20)), double(r.i32At(24))});
          break;
        case kDrawPath:
          if (const GraphicsPathData* store = list.pathStore()) readPath(*store, r.pathRange());
          break;
        default:
          break;
      }
    });
  }
  std::vector<ReadPath> paths;

 private:
  // The commands of a drawPath call (less the move the drawing appended to end it) with their twips; wide
  // moves and lines keep their second pair.
  void readPath(const GraphicsPathData& store, const GraphicsPathRange& range) {
    for (int32_t open : {fill_, line_})
      if (open >= 0) paths[size_t(open)].winding = range.winding;
    const int32_t* commands = store.commands.data();
    const float* data = store.data.data();
    uint32_t at = range.firstData;
    auto pairs = [&](uint32_t n) { return at + 2 * n <= range.endData; };
    for (uint32_t i = range.firstCommand; i + 1 < range.endCommand; i++) {
      const float* p = data + at;
      switch (commands[i]) {
        case kPathMoveTo:
        case kPathLineTo:
          if (!pairs(1)) return;
          add(commands[i], {p[0], p[1]});
          at += 2;
          break;
        case kPathCurveTo:
          if (!pairs(2)) return;
          add(kPathCurveTo, {p[0], p[1], p[2], p[3]});
          at += 4;
          break;
        case kPathWideMoveTo:
        case kPathWideLineTo:
          if (!pairs(2)) return;
          add(commands[i] == kPathWideMoveTo ? kPathMoveTo : kPathLineTo, {p[2], p[3]});
          at += 4;
          break;
        case kPathCubicCurveTo:
          if (!pairs(3)) return;
          add(kPathCubicCurveTo, {p[0], p[1], p[2], p[3], p[4], p[5]});
          at += 6;
          break;
        default:
          break;
      }
    }
  }

  // The open line takes the bitmap style; a line that already drew goes on in a path of its own.
  int32_t strokeWith(const DrawRecord& bitmap) {
    int32_t at = line_;
    if (!paths[size_t(at)].commands.empty()) at = open(DrawRecord(paths[size_t(at)].style), true);
    paths[size_t(at)].strokeFill = bitmap;
    return at;
  }

  int32_t open(const DrawRecord& style, bool stroke) {
    ReadPath& p = paths.emplace_back();
    p.style = style;
    p.stroke = stroke;
    return int32_t(paths.size() - 1);
  }
  void add(int32_t command, std::initializer_list<double> twips) {
    for (int32_t at : {fill_, line_}) {
      if (at < 0) continue;
      ReadPath& p = paths[size_t(at)];
      p.commands.push_back(command);
      for (double v : twips) p.data.push_back(v / 20);
    }
  }
  int32_t fill_ = -1;
  int32_t line_ = -1;
};

class GraphicsDataWriter {
 public:
  GraphicsDataWriter(GraphicsObject* self, korvex::ObjectVectorObject* result)
      : toplevel_(static_cast<PlayerToplevel*>(self->toplevel())),
        core_(static_cast<PlayerAvmCore*>(self->core())),
        result_(result) {}

  void write(const std::vector<ReadPath>& paths) {
    bool strokeOpen = false, fillOpen = false;
    for (const ReadPath& p : paths) {
      if (p.commands.empty()) continue;
      close(&strokeOpen, &fillOpen);
      if (p.stroke) {
        // The line's thickness in pixels and its colour as the stroke's solid fill.
        const DrawRecord& r = p.style;
        korvex::Atom fill =
            p.strokeFill ? bitmapFillOf(*p.strokeFill)
                         : make(ids::kClass_GraphicsSolidFill,
                                {core_->uintToAtom(r.u32At(12) & 0xFFFFFF), number(r.s16At(10) / 25500.0)});
        push(
            make(ids::kClass_GraphicsStroke, {number(r.s16At(8) / 20.0), korvex::kFalseAtom, string("normal"),
                                              string("none"), string("round"), number(3), fill}));
        strokeOpen = true;
      } else {
        push(fillOf(p.style));
        fillOpen = true;
      }
      push(make(ids::kClass_GraphicsPath,
                {ints(p.commands), numbers(p.data), string(p.winding == 2 ? "nonZero" : "evenOdd")}));
    }
    close(&strokeOpen, &fillOpen);
  }

 private:
  void close(bool* strokeOpen, bool* fillOpen) {
    if (*strokeOpen) push(make(ids::kClass_GraphicsStroke, {}));
    if (*fillOpen) push(make(ids::kClass_GraphicsEndFill, {}));
    *strokeOpen = *fillOpen = false;
  }

  korvex::Atom fillOf(const DrawRecord& r) {
    if (r.type() == kDrawSolidFill)
      return make(ids::kClass_GraphicsSolidFill,
                  {core_->uintToAtom(r.u32At(8) & 0xFFFFFF), number(r.s16At(6) / 25500.0)});
    if (r.type() == kDrawBitmap) return bitmapFillOf(r);
    const DrawGradientStops* stops = r.gradient();
    korvex::ArrayObject* colors = korvex::ArrayClass::of(toplevel_)->newArray();
    korvex::ArrayObject* alphas = korvex::ArrayClass::of(toplevel_)->newArray();
    korvex::ArrayObject* ratios = korvex::ArrayClass::of(toplevel_)->newArray();
    for (int32_t i = 0; stops && i < stops->count; i++) {
      colors->push(core_->uintToAtom(stops->colors[i] & 0xFFFFFF));
      alphas->push(number((stops->colors[i] >> 24) / 255.0));
      ratios->push(korvex::AvmCore::intToAtom(stops->ratios[i]));
    }
    const uint32_t flags = r.u32At(24);
    const char* spread = flags & kGradientReflect ? "reflect" : flags & kGradientRepeat ? "repeat" : "pad";
    // The focal ratio: a signed 9-bit value, ratio x 255.
    const int32_t focal = int32_t(flags & kGradientFocalMask) - ((flags & 0x100) ? 0x200 : 0);
    korvex::ScriptObject* matrix = toplevel_->newMatrix(*r.matrix());
    return make(ids::kClass_GraphicsGradientFill,
                {string(r.s16At(6) ? "linear" : "radial"), colors->toAtom(), alphas->toAtom(),
                 ratios->toAtom(), matrix ? matrix->toAtom() : korvex::kNullObjectAtom, string(spread),
                 string(flags & kGradientLinearRgb ? "linearRGB" : "rgb"), number(focal / 255.0)});
  }

  // A copy of the bitmap, and the fill matrix in pixels (its twips scale taken out).
  korvex::Atom bitmapFillOf(const DrawRecord& r) {
    SBitmapCore* core = fillBitmapOf(r);
    BitmapDataObject* copy = core ? BitmapDataObject::cloneOf(toplevel_, *core) : nullptr;
    MATRIX toPixels = MATRIX::scale(kTwipsToPixelsFixed, kTwipsToPixelsFixed), fill = *r.matrix(), m;
    MATRIX::concat(toPixels, fill, &m);
    korvex::ScriptObject* matrix = toplevel_->newMatrix(m);
    return make(ids::kClass_GraphicsBitmapFill, {copy ? copy->toAtom() : korvex::kNullObjectAtom,
                                                 matrix ? matrix->toAtom() : korvex::kNullObjectAtom});
  }

  korvex::Atom make(int32_t classIndex, std::initializer_list<korvex::Atom> args) {
    korvex::ClassClosure* cls = toplevel_->platformClass(classIndex);
    std::vector<korvex::Atom> argv{cls->toAtom()};
    argv.insert(argv.end(), args.begin(), args.end());
    return cls->construct(int32_t(args.size()), argv.data());
  }
  void push(korvex::Atom value) { result_->push(&value, 1); }
  korvex::Atom number(double v) { return core_->doubleToAtom(v); }
  korvex::Atom string(const char* s) { return core_->internConstantString(s)->toAtom(); }
  korvex::Atom ints(const std::vector<int32_t>& values) {
    korvex::VectorObject* v = korvex::VectorClass::newVector(toplevel_, toplevel_->intClass(), 0);
    for (int32_t value : values) {
      korvex::Atom a = korvex::AvmCore::intToAtom(value);
      v->push(&a, 1);
    }
    return v->toAtom();
  }
  korvex::Atom numbers(const std::vector<double>& values) {
    korvex::VectorObject* v =
        korvex::VectorClass::newVector(toplevel_, toplevel_->builtinClass(korvex::kNumberClassIndex), 0);
    for (double value : values) {
      korvex::Atom a = number(value);
      v->push(&a, 1);
    }
    return v->toAtom();
  }

  PlayerToplevel* toplevel_;
  PlayerAvmCore* core_;
  korvex::ObjectVectorObject* result_;
};

// The drawing lists of the node and, with `recurse`, of its subtree, parents before children in list order
// (an explicit stack: script-made trees can be deep).
void readTree(SObject* node, bool recurse, DrawingReader* reader) {
  std::vector<SObject*> pending{node};
  while (!pending.empty()) {
    SObject* n = pending.back();
    pending.pop_back();
    if (auto* list = dynamic_cast<DrawingList*>(n->drawing())) reader->read(*list);
    if (!recurse) break;
    const size_t at = pending.size();
    for (SObject* c = n->firstChild(); c; c = c->nextSibling())
      pending.insert(pending.begin() + std::ptrdiff_t(at), c);
  }
}

}  // namespace

}  // namespace coreplayer

namespace scripts_platform::natives {

void Graphics_private_nativeGetGraphicsData(coreplayer::GraphicsObject* self,
                                            korvex::ObjectVectorObject* result, bool recurse) {
  coreplayer::SObject* node = self->node();
  if (!node || !result) return;
  coreplayer::DrawingReader reader;
  coreplayer::readTree(node, recurse, &reader);
  coreplayer::GraphicsDataWriter(self, result).write(reader.paths);
}

}  // namespace scripts_platform::natives
