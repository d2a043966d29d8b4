// Native classes 102 (toUpperCase and toLowerCase of 8-bit text), 3 (the conversion functions String,
// Number, Boolean and Object, and toString of a number in a radix) and 100 (the global string functions:
// escape, unescape, parseInt, parseFloat, debugger output and the XML escape). Object arguments are
// converted first, in argument order, to what each function takes.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "legacy/natives/conversion_rules.h"
#include "legacy/natives/native_call.h"
#include "legacy/xml/xml_text.h"
#include "player/core/legacy/native_classes.h"
#include "player/core/net/url_variables.h"
#include "player/core/util/code_page.h"
#include "player/core/util/number_text.h"
#include "player/core/util/utf16.h"
#include "player/core/util/vexil_string.h"
#include "player/core/util/vexil_string16.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

namespace {

constexpr int32_t kLegacyCaseClass = 102;
constexpr int32_t kLegacyConversionClass = 3;
constexpr int32_t kLegacyGlobalStringClass = 100;

enum CaseMethod : uint64_t { kToUpperCase = 0, kToLowerCase = 1 };
enum ConversionMethod : uint64_t { kString = 0, kNumber = 1, kBoolean = 2, kObject = 3, kToString = 4 };
enum GlobalStringMethod : uint64_t {
  kEscape = 0,
  kUnescape = 1,
  kParseInt = 2,
  kParseFloat = 3,
  kDebuggerOutput = 4,
  kXmlEscape = 5,
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A C string of the bridge (QZgc::systemAlloc) as a std::string.
std::string takeText(char* text) {
  std::string s = text ? text : "";
  QZgc::systemFree(text);
  return s;
}

ScriptAtom number(LegacyBridge& bridge, ScriptAtom value) {
  return bridge.numberToAtom(bridge.toNumber(value, false));
}

ScriptAtom xmlEscaped(LegacyBridge& bridge, CorePlayer* player, ScriptAtom value) {
  const VexilString16 escaped = escapeXmlText(bridge, bridge.atomToString16(value));
  return stringAtom(escaped.rep() ? escaped.rep() : player->emptyString16());
}

std::string unescaped(const std::string& s, int32_t version, bool useCodePage) {
  VexilString out;
  const char* p = s.c_str();
  while (*p) {
    if (*p == '+') {  // the URL decoder's space rule is for form variables, not for unescape
      out.appendChar('+');
      p++;
      continue;
    }
    p = decodeUrlChar(p, out, version, useCodePage, false, false, false);
  }
  if (version >= 6 && useCodePage) return takeText(textEncodingToUtf8(out.c_str(), kTextSystemCodePage));
  return out.c_str();
}

}  // namespace

void changeAsciiCase(std::string& bytes, bool upper, bool utf8, int32_t encoding) {
  for (size_t i = 0; i < bytes.size();) {
    const uint8_t b = uint8_t(bytes[i]);
    if (utf8 && b >= 0x80) {
      i += size_t(utf8SequenceLength(b));
      continue;
    }
    if (!utf8 && isDoubleByteLeadByteFor(encoding, b)) {
      i += 2;
      continue;
    }
    if (upper && b >= 'a' && b <= 'z') bytes[i] = char(b - 32);
    if (!upper && b >= 'A' && b <= 'Z') bytes[i] = char(b + 32);
    i++;
  }
}

double parseIntegerText(const char* text, bool hasRadix, int32_t radix) {
  const char* p = text;
  bool prefixNegative = false;
  if (hasRadix) {
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
  } else {
    const char* q = parseSign(text, &prefixNegative);
    if (q[0] == '0' && (q[1] == 'x' || q[1] == 'X')) {
      radix = 16;
      p = q + 2;
    } else {
      prefixNegative = false;
      bool octal = q[0] == '0';
      for (const char* r = q + 1; octal && *r; r++) octal = *r >= '0' && *r <= '7';
      radix = octal ? 8 : 10;
    }
  }
  if (radix < 2 || radix > 36) return kNaN;
  bool negative = false;
  p = parseSign(skipSpace(p), &negative);
  double value = 0;
  bool any = false;
  for (int digit; (digit = digitValue36(uint8_t(*p))) >= 0 && digit < radix; p++) {
    value = value * radix + digit;
    any = true;
  }
  if (!any) return kNaN;
  return negative != prefixNegative ? -value : value;
}

void legacyCaseNative(NativeCallInfo& call) {
  LegacyBridge* bridge = callBridge(call);
  if (!bridge || call.index > kToLowerCase) return;
  const int32_t version = call.player->contentVersion();
  // The player's 8-bit form of the text: UTF-8, or the code-page bytes of older content's strings.
  std::string bytes = takeText(bridge->atomToCString(call.thisValue));
  changeAsciiCase(bytes, call.index == kToUpperCase, version >= 6, systemStringEncoding());
  call.result = newTextValue(call.player, bytes.c_str());
}

void legacyConversionNative(NativeCallInfo& call) {
  LegacyBridge* bridge = callBridge(call);
  if (!bridge) return;
  LegacyBridge& b = *bridge;
  ScriptAtom* args = callArguments(call);
  if (call.argc >= 1 && atomKind(args[0]) == kKindObject) {
    if (call.index == kString) args[0] = b.toStringAtom(args[0]);
    if (call.index == kNumber || call.index == kToString) args[0] = number(b, args[0]);
  }
  if (call.index == kToString) {
    char* text = numberTextInRadix(b, b.toNumber(call.thisValue, false), call);
    call.result = newTextValue(call.player, text);
    QZgc::systemFree(text);
    return;
  }
  if (call.argc != 1) return;
  switch (call.index) {
    case kString:
      call.result = b.toStringAtom(args[0]);
      return;
    case kNumber:
      call.result = number(b, args[0]);
      return;
    case kBoolean:
      call.result = b.atomToBoolean(args[0]) ? kTrueValue : kFalseValue;
      return;
    case kObject: {
      // A clip reference designates its clip's object; other values are wrapped as the player wraps them.
      ScriptObject* designated = designatedObject(b, args[0]);
      if (designated) {
        call.result = objectAtom(designated);
      } else {
        ScriptAtom made = kUndefinedValue;
        if (b.toObjectAtom(args[0], &made)) call.result = made;
      }
      return;
    }
    default:
      return;
  }
}

void legacyGlobalStringNative(NativeCallInfo& call) {
  LegacyBridge* bridge = callBridge(call);
  if (!bridge || call.argc < 1 || call.index > kXmlEscape) return;
  LegacyBridge& b = *bridge;
  CorePlayer* player = call.player;
  ScriptAtom* args = callArguments(call);
  if (atomKind(args[0]) == kKindObject) args[0] = b.toStringAtom(args[0]);
  if (call.index == kParseInt && call.argc >= 2 && atomKind(args[1]) == kKindObject)
    args[1] = number(b, args[1]);
  const int32_t version = player->contentVersion();
  switch (call.index) {
    case kEscape: {
      VexilString out;
      out.appendUrlEncoded(takeText(b.atomToCString(args[0])).c_str(), version, 0, player->useCodePage);
      call.result = newTextValue(player, out.c_str());
      return;
    }
    case kUnescape: {
      const std::string text = unescaped(takeText(b.atomToCString(args[0])), version, player->useCodePage);
      call.result = newTextValue(player, text.c_str());
      return;
    }
    case kParseInt: {
      const std::string text = takeText(b.atomToCString(args[0]));
      const int32_t radix = call.argc >= 2 ? b.atomToInt(args[1]) : 10;
      call.result = b.numberToAtom(parseIntegerText(text.c_str(), call.argc >= 2, radix));
      return;
    }
    case kParseFloat: {
      const std::string text = takeText(b.atomToCString(args[0]));
      double d = kNaN;
      if (!textToNumber(skipSpace(text.c_str()), &d, false)) d = kNaN;
      call.result = b.numberToAtom(d);
      return;
    }
    case kDebuggerOutput:
      // The text is for a connected remote debugger; this player has no trace channel to one.
      return;
    case kXmlEscape:
      call.result = xmlEscaped(b, player, args[0]);
      return;
    default:
      return;
  }
}

namespace {
const bool caseRegistered = registerLegacyNativeClass(kLegacyCaseClass, &legacyCaseNative);
const bool conversionRegistered = registerLegacyNativeClass(kLegacyConversionClass, &legacyConversionNative);
const bool globalStringRegistered =
    registerLegacyNativeClass(kLegacyGlobalStringClass, &legacyGlobalStringNative);
}  // namespace

}  // namespace coreplayer
