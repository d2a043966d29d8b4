// What the text engine's script natives share: the tables between setting names and their codes with the
// checks every enumerated setter makes, the engine context and gate of the running player, and the
// locale record of a tag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "vm/core/script_object.h"
#include "vm/lib/vm_string.h"

namespace fontengine {
struct LocaleRecord;
}

namespace textengine {
class TextEngineContext;
class TextEngineGate;
}  // namespace textengine

namespace coreplayer::engine_natives {

// Error ids the engine natives raise.
constexpr int32_t kInvalidParameter = 2004;
constexpr int32_t kIndexOutOfRange = 2006;
constexpr int32_t kNullArgument = 2007;
constexpr int32_t kElementFormatLocked = 2184;
constexpr int32_t kFontDescriptionLocked = 2185;

struct NamedCode {
  const char* name;
  int32_t code;
};

template <size_t N>
struct CodeTable {
  NamedCode entries[N];
};

// The code of `value` in the table: TypeError 2007 naming the property for null, ArgumentError 2008 naming
// it for a name outside the table.
int32_t codeOfName(korvex::ScriptObject* self, korvex::String* value, const NamedCode* table, size_t count,
                   const char* property);
// The name of a code (interned), null for a code outside the table.
korvex::String* nameOfCode(korvex::ScriptObject* self, int32_t code, const NamedCode* table, size_t count);

template <size_t N>
int32_t codeOfName(korvex::ScriptObject* self, korvex::String* value, const CodeTable<N>& table,
                   const char* property) {
  return codeOfName(self, value, table.entries, N, property);
}
template <size_t N>
korvex::String* nameOfCode(korvex::ScriptObject* self, int32_t code, const CodeTable<N>& table) {
  return nameOfCode(self, code, table.entries, N);
}

// The rotation names of elements, lines and atoms (a format's rotation adds "auto"), and the six
// baselines of blocks, formats and lines.
inline constexpr CodeTable<4> kRotationNames{
    {{"rotate0", 0}, {"rotate270", 1}, {"rotate180", 2}, {"rotate90", 3}}};
inline constexpr CodeTable<6> kBaselineNames{{{"ideographicTop", 0},
                                              {"ideographicCenter", 1},
                                              {"ideographicBottom", 2},
                                              {"roman", 3},
                                              {"ascent", 4},
                                              {"descent", 5}}};

// A script value as the native type T: none for a value that is no object, null, or an object of another
// type.
template <class T>
T* nativeOfAtom(korvex::Atom a) {
  if (!korvex::isObject(a) || korvex::isNull(a)) return nullptr;
  return dynamic_cast<T*>(reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(a)));
}

// The entry of a script list (a Vector or an Array) as the native type T, as nativeOfAtom.
template <class T>
T* nativeEntry(korvex::ScriptObject* list, uint32_t index) {
  return nativeOfAtom<T>(list->getUintProperty(index));
}

// The two-valued settings stored as a flag: `whenTrue` gives true, `whenFalse` false (with the same errors).
bool flagOfName(korvex::ScriptObject* self, korvex::String* value, const char* whenTrue,
                const char* whenFalse, const char* property);

// TypeError 2007 naming the property when `value` is null.
void requireValue(korvex::ScriptObject* self, const void* value, const char* property);
[[noreturn]] void throwInvalidParameter(korvex::ScriptObject* self);

// The engine context of the object's player (the process's, or the standalone one of a player without
// platform globals) and the gate that guards it. Creation errors become script errors.
textengine::TextEngineContext* contextOf(korvex::ScriptObject* self);
textengine::TextEngineGate& gateOf(korvex::ScriptObject* self);

// The locale record of a tag given as 16-bit text (null when it names none).
const fontengine::LocaleRecord* localeOfUnits(korvex::ScriptObject* self, const std::u16string& tag);
const fontengine::LocaleRecord* localeOfString(korvex::String* tag);

// value × 2048 + 0.5, truncated: pixels (or points) in the engine's layout units, held in the 32-bit range
// (NaN counts as 0).
int32_t layoutUnits(double value);

// 16-bit text of a script string and back.
std::u16string unitsOf(const korvex::String* s);
korvex::String* stringOfUnits(korvex::ScriptObject* self, const std::u16string& units);

}  // namespace coreplayer::engine_natives
