// TextBlock.dump and TextLine.dump: the laid-out lines as XML. Each line's draw list is replayed into a
// writer that prints every glyph (font, size, position, rotation, colour), every graphic, every embedded run
// and every cluster; positions are 1/2048 pixel in the writer's fixed form, y printed downwards.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "player/core/util/utf16.h"
#include "player/core/util/vexil_string.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/font_tags.h"
#include "player/movie/timeline/script_player.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "text/engine/fontengine/face/font_face.h"
#include "text/engine/layout/draw_list.h"
#include "text/engine/natives/classes/content_objects.h"
#include "text/engine/natives/classes/engine_natives.h"
#include "text/engine/natives/classes/text_dump.h"
#include "text/engine/natives/classes/text_line_object.h"
#include "text/engine/natives/engine_context.h"
#include "text/engine/player/engine_font_manager.h"
#include "vm/core/avm_core.h"
#include "vm/core/exceptions.h"

namespace coreplayer {

namespace {

constexpr const char* kXmlHeader = "<?xml version='1.0' encoding='UTF-8'?>\n";

const char* flag(bool b) {
  return b ? "y" : "n";
}

int32_t rotationDegrees(int32_t code) {
  code &= 3;
  return code == 0 ? 0 : 360 - 90 * code;
}

// The name and style of a DefineFont4 font: the zero-terminated name of its tag while the movie's data holds
// it, else the name (and style) under which its movie registered it; no name when neither is there.
struct EmbeddedName {
  std::string name;
  bool bold = false, italic = false;
};

EmbeddedName embeddedFontName(const CharacterDef* def) {
  EmbeddedName out;
  if (!def) return out;
  const FontRecord* record = fontRecord(def);
  if (record) {
    out.bold = record->flags & 1;
    out.italic = record->flags & 2;
    if (record->define4 && fontCharacterName(def, &out.name)) return out;
  }
  if (def->owner) {
    for (const auto& [key, font] : def->owner->font4Table) {
      if (font != def || key.empty()) continue;
      out.name = key.substr(1);
      if (!record) out.bold = (key[0] - 32) & 1, out.italic = (key[0] - 32) & 2;
      break;
    }
  }
  return out;
}

// The last family name a face's name walk reports, as at most 99 bytes of UTF-8 (never a cut character),
// with its style; empty and plain when the walk fails.
struct FamilyName {
  std::string name;
  bool bold = false, italic = false;
};

FamilyName lastFamilyName(fontengine::FontFace* face) {
  struct Visitor {
    fontengine::FamilyNameVisitor base;
    FamilyName last;
  } v{{[](fontengine::FamilyNameVisitor* self, const uint16_t* units, uint32_t length, int bold, int italic,
          uint32_t, void*) -> int {
        auto& me = *reinterpret_cast<Visitor*>(self);
        char name[100];  // at most 99 bytes and the terminator; a longer name is empty
        utf16ToUtf8Into(reinterpret_cast<const char16_t*>(units), int32_t(length), name,
                        int32_t(sizeof name));
        me.last = {name, bold != 0, italic != 0};
        return 1;
      }},
      {}};
  fontengine::EngineError status = 0;
  fontengine::FontFace::enumerateFamilyNames(&status, face, &v.base);
  return status ? FamilyName{} : v.last;
}

class LineDumper {
 public:
  LineDumper(TextLineObject* line, VexilString& out) : line_(line), out_(out) {}

  void dump(int depth) {
    depth_ = depth;
    rotation_ = line_->lineRotation & 3;
    ox_ = oy_ = 0;
    indent();
    out_.appendCString("<line");
    fixedAttribute("ascent", line_->baselineTable[kLineAscent]);
    fixedAttribute("descent", -line_->baselineTable[kLineDescent]);
    intAttribute("rotation", rotationDegrees(rotation_));
    out_.appendCString(">\n");
    depth_++;
    element("<elements>\n");
    depth_++;
    replay(false);
    depth_--;
    element("</elements>\n");
    element("<clusters>\n");
    depth_++;
    replay(true);
    depth_--;
    element("</clusters>\n");
    depth_--;
    element("</line>\n");
  }

 private:
  struct Receiver {
    fontengine::LineReceiver base;
    LineDumper* self;
  };
  static LineDumper& of(fontengine::LineReceiver* r) { return *reinterpret_cast<Receiver*>(r)->self; }

  void replay(bool clusters) {
    Receiver r{{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}, this};
    if (clusters) {
      r.base.atom = [](fontengine::LineReceiver* rr, int32_t left, int32_t centre, int32_t right,
                       uint32_t begin, uint32_t end, uint32_t leftFlags, uint32_t rightFlags,
                       uint32_t) { of(rr).cluster(left, centre, right, begin, end, leftFlags, rightFlags); };
    } else {
      r.base.drawGlyph = [](fontengine::LineReceiver* rr, fontengine::FontFace* font, uint32_t glyph,
                            int32_t pointSize, const uint8_t* style, int32_t x, int32_t y,
                            uint32_t rotation) {
        of(rr).glyph(font, glyph, pointSize, style, x, y, rotation);
      };
      r.base.drawGraphic = [](fontengine::LineReceiver* rr, int32_t, const uint8_t*, int32_t x, int32_t y,
                              uint32_t rotation) { of(rr).graphic(x, y, rotation); };
      r.base.beginGroup = [](fontengine::LineReceiver* rr, int32_t, int32_t x, int32_t y, uint32_t rotation,
                             int32_t ascent, int32_t descent) -> uint64_t {
        of(rr).runStart(x, y, rotation, ascent, descent);
        return 0;
      };
      r.base.endGroup = [](fontengine::LineReceiver* rr, uint64_t) { of(rr).runEnd(); };
    }
    graphicsSeen_ = 0;
    line_->walkDepth++;
    fontengine::replayDrawList(line_->engineLine, &r.base);
    line_->walkDepth--;
  }

  void indent() {
    for (int i = 0; i < depth_; i++) out_.appendCString("  ");
  }
  void element(const char* text) {
    indent();
    out_.appendCString(text);
  }
  void fixedAttribute(const char* name, int32_t v) {
    out_.appendFormat(" %s='%s'", name, formatDumpFixed(v).c_str());
  }
  void intAttribute(const char* name, int32_t v) { out_.appendFormat(" %s='%d'", name, v); }
  void flagAttribute(const char* name, bool v) { out_.appendFormat(" %s='%s'", name, flag(v)); }
  void textAttribute(const char* name, const std::string& v) {
    out_.appendFormat(" %s='", name);
    out_.appendBytes(v.data(), int32_t(v.size()));
    out_.appendChar('\'');
  }

  void transformed(int32_t x, int32_t y, int32_t* tx, int32_t* ty) const {
    *tx = ox_, *ty = oy_;
    textengine::rotateOffset(tx, ty, rotation_, x, y);
  }

  void glyph(fontengine::FontFace* font, uint32_t glyph, int32_t pointSize, const uint8_t* styleBytes,
             int32_t x, int32_t y, uint32_t rotation) {
    ItemStyle style{};
    if (styleBytes) std::memcpy(&style, styleBytes, sizeof style);
    int32_t tx, ty;
    transformed(x, y, &tx, &ty);
    indent();
    out_.appendCString("<glyph");
    if (font && fontengine::FontFace::isDeviceFont(font)) {
      const FamilyName family = lastFamilyName(font);
      flagAttribute("isEmbedded", false);
      textAttribute("fontName", family.name);
      flagAttribute("isBold", family.bold);
      flagAttribute("isItalic", family.italic);
    } else {
      const textengine::EngineFontRecord* record = font ? textengine::engineFontRecord(font) : nullptr;
      const CharacterDef* def = record ? record->character : nullptr;
      flagAttribute("isEmbedded", true);
      if (def) {
        const EmbeddedName font = embeddedFontName(def);
        textAttribute("fontName", font.name.empty() ? std::string("Builtin-Notdef") : font.name);
        flagAttribute("isBold", font.bold);
        flagAttribute("isItalic", font.italic);
      } else {
        textAttribute("fontName", {});
        flagAttribute("isBold", false);
        flagAttribute("isItalic", false);
      }
    }
    intAttribute("gid", int32_t(glyph));
    fixedAttribute("pointSize", pointSize);
    fixedAttribute("x", tx);
    fixedAttribute("y", -ty);
    intAttribute("rotation", rotationDegrees(int32_t(rotation_ + rotation)));
    char colour[16];
    std::snprintf(colour, sizeof colour, "%08" PRIX32, style.color);
    out_.appendFormat(" %s='#%s'", "color", colour);
    out_.appendCString("/>\n");
  }

  // The index among the line's children of the graphic's holder; -1 without one (or when asking fails).
  int32_t graphicChild(uint32_t seen) {
    korvex::ArrayObject* graphics = line_->graphics;
    ContentElementObject* e = graphics && seen < graphics->getLength()
                                  ? engine_natives::nativeEntry<ContentElementObject>(graphics, seen)
                                  : nullptr;
    DisplayObject* g = e ? e->graphic.get() : nullptr;
    if (!g) return -1;
    korvex::ExceptionFrame frame(line_->core(), korvex::ExceptionFrame::kHandle);
    try {
      const int32_t index = scripts_platform::natives::DisplayObjectContainer_getChildIndex(line_, g);
      frame.endTry();
      return index;
    } catch (const korvex::ScriptThrow&) {
      frame.beginCatch();
      return -1;
    }
  }

  void graphic(int32_t x, int32_t y, uint32_t rotation) {
    const int32_t child = graphicChild(graphicsSeen_++);
    int32_t tx, ty;
    transformed(x, y, &tx, &ty);
    indent();
    out_.appendCString("<graphic");
    intAttribute("child", child);
    fixedAttribute("x", tx);
    fixedAttribute("y", -ty);
    intAttribute("rotation", rotationDegrees(int32_t(rotation_ + rotation)));
    out_.appendCString("/>\n");
  }

  void runStart(int32_t x, int32_t y, uint32_t rotation, int32_t ascent, int32_t descent) {
    int32_t tx, ty;
    transformed(x, y, &tx, &ty);
    indent();
    out_.appendCString("<embeddedRun");
    fixedAttribute("x", tx);
    fixedAttribute("y", -ty);
    out_.appendCString(">\n");
    depth_++;
    saved_.push_back({ox_, oy_, rotation_});
    ox_ = tx, oy_ = ty;
    rotation_ = int32_t((uint32_t(rotation_) + rotation) & 3);
    indent();
    out_.appendCString("<line");
    fixedAttribute("ascent", ascent);
    fixedAttribute("descent", -descent);
    intAttribute("rotation", rotationDegrees(rotation_));
    out_.appendCString(">\n");
    depth_++;
    element("<elements>\n");
    depth_++;
  }

  void runEnd() {
    if (saved_.empty()) return;
    depth_--;
    element("</elements>\n");
    depth_--;
    element("</line>\n");
    ox_ = saved_.back().x, oy_ = saved_.back().y, rotation_ = saved_.back().rotation;
    saved_.pop_back();
    depth_--;
    element("</embeddedRun>\n");
  }

  void cluster(int32_t left, int32_t centre, int32_t right, uint32_t begin, uint32_t end, uint32_t leftFlags,
               uint32_t rightFlags) {
    indent();
    out_.appendCString("<cluster");
    fixedAttribute("xLeft", left);
    fixedAttribute("xCenter", centre);
    fixedAttribute("xRight", right);
    flagAttribute("cursorOnLeft", begin != 0);
    flagAttribute("cursorOnRight", end != 0);
    flagAttribute("wordBoundaryOnLeft", leftFlags != 0);
    flagAttribute("wordBoundaryOnRight", rightFlags != 0);
    out_.appendCString("/>\n");
  }

  struct Saved {
    int32_t x, y, rotation;
  };
  TextLineObject* line_;
  VexilString& out_;
  int depth_ = 0;
  int32_t rotation_ = 0;
  int32_t ox_ = 0, oy_ = 0;
  std::vector<Saved> saved_;
  uint32_t graphicsSeen_ = 0;
};

korvex::String* scriptString(korvex::ScriptObject* self, const VexilString& text) {
  return self->core()->newStringUTF8(reinterpret_cast<const uint8_t*>(text.c_str()), text.length());
}

}  // namespace

std::string formatDumpFixed(int32_t v) {
  const int64_t value = v;
  const int64_t magnitude = value < 0 ? -value : value;
  char text[48];
  std::snprintf(text, sizeof text, "%s%" PRId64 ".%011" PRId64, value < 0 ? "-" : "", magnitude / 2048,
                (magnitude % 2048) * 100000000000 / 2048);
  return text;
}

void appendLineDump(TextLineObject* line, VexilString& out, int depth) {
  if (!line->engineLine) return;
  LineDumper(line, out).dump(depth);
}

}  // namespace coreplayer

namespace scripts_platform::natives {

korvex::String* TextBlock_dump(coreplayer::TextBlockObject* self) {
  coreplayer::VexilString out(coreplayer::kXmlHeader);
  out.appendCString("<block>\n");
  {
    textengine::TextEngineGateScope gate(coreplayer::engine_natives::gateOf(self));
    for (coreplayer::TextLineObject* line = self->firstLine; line && line->isValidity("valid");
         line = line->nextLine)
      coreplayer::appendLineDump(line, out, 1);
  }
  out.appendCString("</block>\n");
  return coreplayer::scriptString(self, out);
}

korvex::String* TextLine_dump(coreplayer::TextLineObject* self) {
  if (!self->isValidity("valid")) return nullptr;
  coreplayer::VexilString out(coreplayer::kXmlHeader);
  {
    textengine::TextEngineGateScope gate(coreplayer::engine_natives::gateOf(self));
    coreplayer::appendLineDump(self, out, 0);
  }
  return coreplayer::scriptString(self, out);
}

}  // namespace scripts_platform::natives
