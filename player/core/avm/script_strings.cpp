#include "player/core/avm/script_strings.h"

#include <cstring>
#include <vector>

#include "player/core/util/c_string.h"
#include "vm/core/avm_core.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

VexilString vexilStringFromScriptString(korvex::String* s) {
  VexilString v;
  assignScriptString(v, s);
  return v;
}

VexilString& assignScriptString(VexilString& out, korvex::String* s) {
  if (!s || s->length() == 0) return out.assign("", 0);
  korvex::StringUtf8Buffer utf8(s);
  return out.assign(utf8.c_str(), -1);
}

char* duplicateScriptString(korvex::String* s) {
  if (!s) return nullptr;
  korvex::StringUtf8Buffer utf8(s);
  return duplicateBytes(utf8.c_str(), size_t(utf8.length()));
}

VexilString16 vexilString16FromScriptString(String16Owner& player, korvex::String* s) {
  if (!s || s->length() == 0) return VexilString16::initEmpty(player);
  // Content version 6 and later: the units as they are, not code-page characters.
  constexpr int kUnicodeVersion = 6;
  if (!s->is8Bit())
    return VexilString16::fromUtf16WithLength(player, s->chars16(), s->length(), kUnicodeVersion);
  std::vector<char16_t> units(size_t(s->length()));
  for (int32_t i = 0; i < s->length(); i++) units[size_t(i)] = s->chars8()[i];
  return VexilString16::fromUtf16WithLength(player, units.data(), s->length(), kUnicodeVersion);
}

VexilFileString& assignScriptString(VexilFileString& out, korvex::String* s) {
  if (!s || s->length() == 0) {
    out.assignUtf8("");
    return out;
  }
  korvex::StringUtf8Buffer utf8(s);
  out.assignUtf8(utf8.c_str());
  return out;
}

korvex::String* newStringFromStringRep16(korvex::AvmCore* core, StringRep16* rep) {
  return newStringFromVexilString16(core, VexilString16(rep));
}

korvex::String* newStringFromVexilString16(korvex::AvmCore* core, const VexilString16& s) {
  if (s.isEmpty()) return core->emptyString();
  return core->newStringUTF16(s.chars(), int32_t(s.length()));
}

}  // namespace coreplayer
