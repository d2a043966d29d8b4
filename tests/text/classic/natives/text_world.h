// The classic text natives' world: the display natives' world (a played movie with a stage) over player
// parts that make classic text fields, with script-made TextFields and TextFormats kept in root slots.
#pragma once

#include <functional>
#include <memory>

#include "natives/events/view/view.h"
#include "natives/events/view/view_client.h"
#include "player/core/player/player_display_list.h"
#include "tests/natives/display/display_world.h"
#include "tests/support/font_writer.h"
#include "text/classic/model/rich_edit.h"
#include "text/classic/natives/text_natives.h"
#include "text/classic/natives/text_objects.h"
#include "text/classic/player_text_fields.h"

namespace natives_testing {

// The tag of the font "Test": square glyphs of half the em, 10 pixels wide at 20 points, for the letters,
// the digits and the space; ascent 16 and descent 4 pixels at 20 points.
inline std::vector<uint8_t> squareFontTag(uint16_t id) {
  tarro::testing::FontSpec font;
  font.ascent = 16384;
  font.descent = 4096;
  for (char16_t c = 32; c < 127; c++)
    font.glyphs.push_back({uint16_t(c), 10240, tarro::testing::squareGlyph(10240)});
  return tarro::testing::fontTag(id, font);
}

// The movie holds the embedded font "Test" (squareFontTag).
class TextWorld : public DisplayWorld {
 protected:
  TextWorld() : DisplayWorld(textParts()) {}
  // Over other parts that make classic text fields (not owned).
  explicit TextWorld(coreplayer::PlayerParts& parts) : DisplayWorld(parts) {}
  static constexpr uint16_t kFont = 1, kStaticText = 2;
  // A static text (DefineText) of one record in the font at 20 points: glyph i of the font is code 32 + i.
  static void staticText(coreplayer::SwfWriter& w, uint16_t id, const std::string& text) {
    constexpr int kGlyphBits = 7, kAdvanceBits = 10;
    w.beginTag(11, true);
    w.writeU16(id);
    w.writeRect(0, int32_t(text.size()) * 200, -320, 80);
    w.writeBits(0, 7);  // identity matrix: no scale, no rotation, translation of 0 bits
    w.flushBits();
    w.writeByte(kGlyphBits);
    w.writeByte(kAdvanceBits);
    w.writeByte(0x80 | 0x08 | 0x04 | 0x02 | 0x01);  // font, colour, y and x
    w.writeU16(kFont);
    w.writeByte(0);
    w.writeByte(0);
    w.writeByte(0);
    w.writeU16(0);
    w.writeU16(320);
    w.writeU16(400);
    w.writeByte(uint8_t(text.size()));
    for (char c : text) {
      w.writeBits(uint32_t(c - 32), kGlyphBits);
      w.writeBits(200, kAdvanceBits);
    }
    w.flushBits();
    w.writeByte(0);
    w.endTag();
  }
  void SetUp() override {
    NativesWorld::SetUp();
    std::vector<uint8_t> tag = squareFontTag(kFont);
    coreplayer::SwfWriter w;
    w.writeBytes(tag.data(), int64_t(tag.size()));
    staticText(w, kStaticText, "hello world");
    tarro::movie_tags::place(w, kStaticText, 4, 0, 4000);
    run([&] { playFirstFrame(w); });
  }
  static coreplayer::PlayerParts& textParts() {
    static coreplayer::PlayerParts parts;
    static bool installed = (textclassic::installClassicText(parts), true);
    (void)installed;
    return parts;
  }

  // A new TextField made by the movie's code, kept in `slot`.
  Atom newField(int slot = 8) {
    Atom out = korvex::kUndefinedAtom;
    withCode([&] { out = construct(platformClass(scripts_platform_ids::kClass_TextField), {}); });
    keep[slot] = object(out);
    return out;
  }
  // A TextFormat with every property unset (as `new TextFormat()` makes it), kept in `slot`.
  Atom newFormat(int slot = 9) {
    Atom out = korvex::kUndefinedAtom;
    withCode([&] { out = coreplayer::text_natives::newTextFormat(stage)->toAtom(); });
    keep[slot] = object(out);
    return out;
  }
  static textclassic::RichEdit* fieldOf(Atom a) {
    return static_cast<coreplayer::TextFieldObject*>(object(a))->field();
  }
  static textclassic::TextFormatRecord& recordOf(Atom a) {
    return static_cast<coreplayer::TextFormatObject*>(object(a))->record;
  }

  Atom readOf(Atom target, const char* name) {
    Atom out = korvex::kUndefinedAtom;
    withCode([&] { out = get(target, name); });
    return out;
  }
  void writeOf(Atom target, const char* name, Atom value) {
    withCode([&] { set(target, name, value); });
  }
  int32_t writeErrorOf(Atom target, const char* name, Atom value) {
    int32_t id = -1;
    withCode([&] { id = errorOf([&] { set(target, name, value); }); });
    return id;
  }
  Atom invokeOf(Atom target, const char* name, std::initializer_list<Atom> args) {
    Atom out = korvex::kUndefinedAtom;
    withCode([&] { out = call(target, name, args); });
    return out;
  }
  int32_t callErrorOf(Atom target, const char* name, std::initializer_list<Atom> args = {}) {
    int32_t id = -1;
    withCode([&] { id = errorOf([&] { call(target, name, args); }); });
    return id;
  }
  // A field whose text is in the embedded font at `size` points (so it measures), kept in `slot`.
  Atom embeddedField(int32_t size = 20, int slot = 8) {
    Atom f = newField(slot);
    Atom format = newFormat(slot + 1);
    writeOf(format, "font", str("Test"));
    writeOf(format, "size", integer(size));
    writeOf(f, "embedFonts", korvex::kTrueAtom);
    writeOf(f, "defaultTextFormat", format);
    return f;
  }
  std::string textOf(Atom target, const char* name) { return text(readOf(target, name)); }
  bool isErrorOf(int32_t classIndex) { return toplevel->builtinClass(classIndex)->isType(thrown); }
  std::string message() { return text(get(thrown, "message")); }
};

// The text world with a View made through the component factory over the main display list (`list`), with
// the client `makeClient` gives it, and a playing player; the View goes before the world.
class TextViewWorld : public TextWorld {
 protected:
  void makeView(const std::function<std::unique_ptr<coreplayer::ViewClient>(coreplayer::View*)>& makeClient) {
    list = dynamic_cast<coreplayer::PlayerDisplayList*>(player->mainDisplayList.get());
    ASSERT_NE(list, nullptr);
    run([&] {
      coreplayer::ComponentFactory factory;
      std::unique_ptr<coreplayer::StageView> made = factory.makeView(player, list);
      view.reset(dynamic_cast<coreplayer::View*>(made.release()));
      ASSERT_NE(view, nullptr);
      view->setClient(makeClient(view.get()));
    });
    player->playing = true;
  }
  void TearDown() override {
    run([&] { view.reset(); });
    TextWorld::TearDown();
  }

  // A new Rectangle and a new opaque BitmapData (filled with 0) made by the movie's code, kept in `slot`.
  Atom rectangleOf(double x, double y, double w, double h, int slot = 14) {
    Atom out = korvex::kUndefinedAtom;
    withCode([&] {
      out = construct(
          platformClass(scripts_platform_ids::kClass_Rectangle),
          {core->doubleToAtom(x), core->doubleToAtom(y), core->doubleToAtom(w), core->doubleToAtom(h)});
    });
    keep[slot] = object(out);
    return out;
  }
  Atom bitmapOf(int32_t w, int32_t h, int slot = 15) {
    Atom out = korvex::kUndefinedAtom;
    withCode([&] {
      out = construct(platformClass(scripts_platform_ids::kClass_BitmapData),
                      {integer(w), integer(h), korvex::kTrueAtom, integer(0)});
    });
    keep[slot] = object(out);
    return out;
  }

  coreplayer::PlayerDisplayList* list = nullptr;
  std::unique_ptr<coreplayer::View> view;
};

}  // namespace natives_testing
