// The classic text natives' world: the display natives' world (a played movie with a stage) over player
// parts that make classic text fields, with script-made TextFields and TextFormats kept in root slots.
#pragma once

#include "tests/natives/display/display_world.h"
#include "text/classic/model/rich_edit.h"
#include "text/classic/natives/text_natives.h"
#include "text/classic/natives/text_objects.h"
#include "text/classic/player_text_fields.h"

namespace natives_testing {

class TextWorld : public DisplayWorld {
 protected:
  TextWorld() : DisplayWorld(textParts()) {}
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
  int32_t callErrorOf(Atom target, const char* name, std::initializer_list<Atom> args) {
    int32_t id = -1;
    withCode([&] { id = errorOf([&] { call(target, name, args); }); });
    return id;
  }
  std::string textOf(Atom target, const char* name) { return text(readOf(target, name)); }
  bool isErrorOf(int32_t classIndex) { return toplevel->builtinClass(classIndex)->isType(thrown); }
  std::string message() { return text(get(thrown, "message")); }
};

}  // namespace natives_testing
