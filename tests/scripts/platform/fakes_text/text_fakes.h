// Fakes of the classic-text natives that the text classes' compiled members call, written from the
// natives' interface: TextFormat's nineteen properties (each unset until its setter stores a value, kept as
// the setter received it) and a text field's text, per-character formats, selection and maxChars, with
// replaceText's refusals, getTextRuns' runs of equal formats and setTextFormat's merge of the set
// properties, and a style sheet's native format table, its update count and a small CSS reader
// ("selector { name-part: value; ... }", null for anything else). Every setter call goes to `calls`
// ("size:string"), so a test sees what a member passed. The objects the fakes have seen are held in `pinned`
// (a test roots it), so no address is reused while a test runs.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "vm/core/atom.h"

namespace scripts_platform::fakes {

// One property as a setter received it.
struct FormatValue {
  enum Kind { kUnset, kBoolean, kNumber, kString, kObject } kind = kUnset;
  bool boolean = false;
  double number = 0;
  std::u16string string;
  korvex::Atom object = 0;  // kObject: pinned
  bool operator==(const FormatValue&) const = default;
};

inline constexpr int kFormatPropertyCount = 19;
using FormatState = std::array<FormatValue, kFormatPropertyCount>;
// The property names in the order of FormatState.
extern const char* const kFormatProperties[kFormatPropertyCount];
int formatPropertyIndex(const char* name);

struct FieldState {
  std::u16string text;
  std::vector<FormatState> formats;  // one per character
  int32_t maxChars = 0;
  int32_t selectionBegin = 0;
  int32_t selectionEnd = 0;
  bool styleSheet = false;  // replaceText refuses (Error 2009)
  int replaceCalls = 0;
};

struct TextFakes {
  std::unordered_map<const void*, FormatState> formats;
  std::unordered_map<const void*, korvex::Atom> styleTables;  // each sheet's _styles (pinned)
  int updates = 0;                                            // StyleSheet._update calls
  std::unordered_map<const void*, FieldState> fields;
  std::vector<std::string> calls;  // "property:kind" of every TextFormat setter call
  static constexpr int kPins = 4096;
  void* pinned[kPins] = {};
  int pins = 0;
};

TextFakes& textFakes();
// Forgets every format and field. Call inside the player's entry.
void resetTextFakes();

}  // namespace scripts_platform::fakes
