// The native half of Font: one font that content can use (an embedded font character, a font class
// registered by a script, or a device font), with its name, style and type as script strings. The strings
// are filled on first use from the font character bound to the object's class, or set when enumerateFonts
// or registerFont makes the object (font_natives.cpp).
// Header-only: the platform library's tables size it in every executable.
#pragma once

#include <cstdint>

#include "vm/core/script_object.h"
#include "vm/gc/gc_member.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

class FontObject : public korvex::ScriptObject {
 public:
  FontObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : korvex::ScriptObject(vtable, delegate) {}
  ~FontObject() override {
    key = nullptr;
    fontName = nullptr;
    fontType = nullptr;
    fontStyle = nullptr;
  }

  bool gcTrace(QZgc::GC* gc, size_t cursor) override {
    korvex::ScriptObject::gcTrace(gc, cursor);
    key.trace(gc);
    fontName.trace(gc);
    fontType.trace(gc);
    fontStyle.trace(gc);
    return false;
  }

  QZgc::RCMember<korvex::String> key;  // fontName, a space, fontStyle; null while the font has no name
  QZgc::RCMember<korvex::String> fontName;
  QZgc::RCMember<korvex::String> fontType;   // "embeddedCFF", "embedded" or "device"
  QZgc::RCMember<korvex::String> fontStyle;  // "regular", "bold", "italic" or "boldItalic"
  uint32_t styleBits = 0;                    // 1 bold, 2 italic, as the style was filled
};

}  // namespace coreplayer
