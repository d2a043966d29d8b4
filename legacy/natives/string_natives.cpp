// Native class 251, String: the constructor and the string methods over UTF-16 code units. Every method
// works on the text of `this` as the player converts it; object arguments are first replaced, in argument
// order, by the string or number the method takes, so their "valueOf" or "toString" runs exactly once.
// A String object keeps its text as the object's primitive value (traced with the object), which the
// bridge's conversions read.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "legacy/natives/native_call.h"
#include "legacy/object/owner_links.h"
#include "player/core/legacy/native_classes.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

namespace {

constexpr int32_t kLegacyStringClass = 251;

enum StringMethod : uint64_t {
  kStringConstructor = 0,
  kStringValueOf = 1,
  kStringToString = 2,
  kStringToUpperCase = 3,
  kStringToLowerCase = 4,
  kStringCharAt = 5,
  kStringCharCodeAt = 6,
  kStringConcat = 7,
  kStringIndexOf = 8,
  kStringLastIndexOf = 9,
  kStringSlice = 10,
  kStringSubstring = 11,
  kStringSplit = 12,
  kStringSubstr = 13,
  kStringFromCharCode = 14,
};

// What a method takes of each argument: 's' a string, 'n' a number, '*' every argument the kind of the
// next letter; other arguments are used as they are.
const char* argumentKinds(uint64_t method) {
  switch (method) {
    case kStringConstructor:
      return "s";
    case kStringConcat:
      return "*s";
    case kStringIndexOf:
    case kStringLastIndexOf:
    case kStringSplit:
      return "sn";
    case kStringCharAt:
    case kStringCharCodeAt:
      return "n";
    case kStringSlice:
    case kStringSubstring:
    case kStringSubstr:
      return "nn";
    case kStringFromCharCode:
      return "*n";
    default:
      return "";
  }
}

void convertArguments(LegacyBridge& bridge, NativeCallInfo& call) {
  ScriptAtom* args = callArguments(call);
  const char* kinds = argumentKinds(call.index);
  const bool all = kinds[0] == '*';
  for (int32_t i = 0; i < call.argc; i++) {
    const char kind =
        all ? kinds[1] : (i < static_cast<int32_t>(std::char_traits<char>::length(kinds)) ? kinds[i] : 0);
    if (!kind || atomKind(args[i]) != kKindObject) continue;
    args[i] = kind == 's' ? bridge.toStringAtom(args[i])
                          : numberAtom(call.player->collector(), bridge.toNumber(args[i], false));
  }
}

struct Text {
  CorePlayer* player;
  VexilString16 s;
  int32_t length() const { return static_cast<int32_t>(s.length()); }
  const char16_t* units() const { return s.chars(); }
  // Units start..end - 1; the empty string for an empty range.
  ScriptAtom range(int32_t start, int32_t end) const {
    if (end <= start) return stringAtom(player->emptyString16());
    return stringAtom(VexilString16::substring(*player, s, start, end).rep());
  }
};

ScriptAtom slice(const Text& t, int32_t start, int32_t end) {
  start = fromEnd(start, t.length());
  end = std::max(fromEnd(end, t.length()), start);
  return t.range(start, end);
}

ScriptAtom substring(const Text& t, int32_t start, int32_t end) {
  const int32_t n = t.length();
  end = std::clamp(end, 0, n);
  start = std::max(start, 0);
  if (start >= n) start = end = 0;
  if (end < start) std::swap(start, end);
  return t.range(start, end);
}

bool matchesAt(const Text& t, int32_t at, const VexilString16& sub) {
  return std::equal(sub.chars(), sub.chars() + sub.length(), t.units() + at);
}

int32_t indexOf(const Text& t, const VexilString16& sub, const NativeCallInfo& call, LegacyBridge& b,
                bool last) {
  const int32_t e = t.length() - static_cast<int32_t>(sub.length());
  int32_t start = last ? e : 0;
  if (given(call, 1)) start = b.atomToInt(call.args[1]);
  if (!last) {
    for (int32_t i = std::max(start, 0); i <= e; i++)
      if (matchesAt(t, i, sub)) return i;
  } else {
    for (int32_t i = std::min(e, start); i >= 0; i--)
      if (matchesAt(t, i, sub)) return i;
  }
  return -1;
}

ScriptAtom split(LegacyBridge& b, const Text& t, const NativeCallInfo& call) {
  ScriptObject* array = b.newArray(0);
  int32_t count = 0;
  const int32_t limit = given(call, 1) ? b.atomToInt(call.args[1]) : -1;
  auto append = [&](ScriptAtom piece) {
    if (limit >= 0 && count >= limit) return false;
    b.setElement(array, count++, piece);
    return true;
  };
  ScriptThread* clip = call.target ? call.target->clipTimeline() : b.host().rootMovie();
  const int32_t version = call.target && clip ? b.host().movieVersion(clip) : call.player->contentVersion();
  const bool oldRules = clip && version < 6;
  const bool separatorGiven = given(call, 0);
  const VexilString16 separator =
      separatorGiven ? b.atomToString16(call.args[0]) : VexilString16::fromUtf8(*call.player, ",", 6);
  const bool emptySeparator = separatorGiven && separator.isEmpty();
  const ScriptAtom whole = stringAtom(t.s.rep() ? t.s.rep() : call.player->emptyString16());
  if (oldRules && emptySeparator) {
    append(whole);
    return objectAtom(array);
  }
  if (!oldRules) {
    if (t.length() == 0) {
      if (!emptySeparator) append(whole);
      return objectAtom(array);
    }
    if (!separatorGiven) {
      append(whole);
      return objectAtom(array);
    }
    if (emptySeparator) {
      for (int32_t i = 0; i < t.length() && append(t.range(i, i + 1));) i++;
      return objectAtom(array);
    }
  }
  // Old rules compare one unit at each position, so only a one-unit separator ever matches.
  const int32_t n = static_cast<int32_t>(separator.length());
  const bool canMatch = !oldRules || n == 1;
  int32_t cut = 0;
  for (int32_t j = 0; j <= t.length();) {
    if (j == t.length()) {
      append(t.range(cut, j));
      break;
    }
    if (canMatch && j + n <= t.length() && matchesAt(t, j, separator)) {
      if (!append(t.range(cut, j))) break;
      j += n;
      cut = j;
      continue;
    }
    j++;
  }
  return objectAtom(array);
}

ScriptAtom fromCharCode(LegacyBridge& b, const NativeCallInfo& call) {
  CorePlayer* player = call.player;
  const int32_t version = player->contentVersion();
  std::u16string units;
  std::string bytes;
  for (int32_t i = 0; i < call.argc; i++) {
    const auto code = static_cast<uint16_t>(b.atomToInt(call.args[i]));
    if (!code) break;
    units.push_back(static_cast<char16_t>(code));
    if (code >= 256) bytes.push_back(static_cast<char>(code >> 8));
    bytes.push_back(static_cast<char>(code & 0xFF));
  }
  // Older content reads the bytes as text in the system code page.
  const VexilString16 s = version >= 6
                              ? VexilString16::fromUtf16WithLength(
                                    *player, units.data(), static_cast<int32_t>(units.size()), version)
                              : VexilString16::fromUtf8(*player, bytes.c_str(), version);
  return stringAtom(s.rep() ? s.rep() : player->emptyString16());
}

// new String(value) on a plain object or a String object; shared-object data is left alone.
void construct(LegacyBridge& b, NativeCallInfo& call, const VexilString16& text) {
  if (!call.constructing) {
    call.result = stringAtom(text.rep() ? text.rep() : call.player->emptyString16());
    return;
  }
  ScriptObject* self = designatedObject(b, call.thisValue);
  if (!self || self->kind == kObjectSharedObjectDataKind || hasOwners(self)) return;
  if (!isPlainObject(self) && self->kind != kObjectString) return;
  self->kind = kObjectString;
  self->setPrimitive(stringAtom(text.rep() ? text.rep() : call.player->emptyString16()));
  const ScriptAtom length = b.name(kBnLength);
  if (PropertyEntry* slot = self->setSlot(length, intAtom(static_cast<int32_t>(text.length())),
                                          kPropDontEnum | kPropDontDelete))
    self->setSlotAttributes(*slot, (slot->attributes() & ~kPropReadOnly) | kPropDontEnum | kPropDontDelete);
}

}  // namespace

void legacyStringNative(NativeCallInfo& call) {
  LegacyBridge* bridge = callBridge(call);
  if (!bridge || call.index > kStringFromCharCode) return;
  LegacyBridge& b = *bridge;
  CorePlayer* player = call.player;
  convertArguments(b, call);
  const ScriptAtom* args = call.args;
  if (call.index == kStringConstructor) {
    return construct(b, call, call.argc >= 1 ? b.atomToString16(args[0]) : VexilString16::initEmpty(*player));
  }
  if (call.index == kStringFromCharCode) {
    call.result = fromCharCode(b, call);
    return;
  }
  const Text t{player, b.atomToString16(call.thisValue)};
  const int32_t n = t.length();
  auto intArgument = [&](int32_t i, int32_t fallback) {
    return call.argc > i ? b.atomToInt(args[i]) : fallback;
  };
  switch (call.index) {
    case kStringValueOf:
      call.result = t.range(0, n);
      return;
    case kStringToString:
      if (ScriptObject* self = atomObject(call.thisValue); self && self->kind == kObjectString)
        call.result = t.range(0, n);
      return;
    case kStringToUpperCase:
    case kStringToLowerCase: {
      const VexilString16 mapped = call.index == kStringToUpperCase
                                       ? VexilString16::toUpperCase(*player, t.s)
                                       : VexilString16::toLowerCase(*player, t.s);
      call.result = stringAtom(mapped.rep() ? mapped.rep() : player->emptyString16());
      return;
    }
    case kStringCharAt: {
      const int32_t i = intArgument(0, 0);
      call.result = i < 0 || i >= n ? t.range(0, 0) : t.range(i, i + 1);
      return;
    }
    case kStringCharCodeAt: {
      const int32_t i = intArgument(0, 0);
      double code = std::numeric_limits<double>::quiet_NaN();
      if (n == 0 && i >= 0) {
        if (player->contentVersion() < 6) code = 0;
      } else if (i >= 0 && i < n) {
        code = t.units()[i];
      }
      call.result = numberAtom(player->collector(), code);
      return;
    }
    case kStringConcat: {
      VexilString16 out = t.s;
      for (int32_t i = 0; i < call.argc; i++)
        out = VexilString16::append(*player, out, b.atomToString16(args[i]));
      call.result = stringAtom(out.rep() ? out.rep() : player->emptyString16());
      return;
    }
    case kStringIndexOf:
    case kStringLastIndexOf: {
      const VexilString16 sub = b.atomToString16(call.argc >= 1 ? args[0] : kUndefinedValue);
      call.result = intAtom(indexOf(t, sub, call, b, call.index == kStringLastIndexOf));
      return;
    }
    case kStringSlice:
      call.result = slice(t, intArgument(0, 0), given(call, 1) ? b.atomToInt(args[1]) : n);
      return;
    case kStringSubstring:
      call.result = substring(t, intArgument(0, 0), given(call, 1) ? b.atomToInt(args[1]) : n);
      return;
    case kStringSubstr: {
      const int32_t start = fromEnd(intArgument(0, 0), n);
      const int64_t end = int64_t{start} + (given(call, 1) ? b.atomToInt(args[1]) : n);
      call.result = slice(t, start, static_cast<int32_t>(std::clamp<int64_t>(end, INT32_MIN, INT32_MAX)));
      return;
    }
    case kStringSplit:
      call.result = split(b, t, call);
      return;
    default:
      return;
  }
}

namespace {
const bool stringRegistered = registerLegacyNativeClass(kLegacyStringClass, &legacyStringNative);
}  // namespace

}  // namespace coreplayer
