// Native classes 1 and 4, with which a class library shapes its objects: class 1 (setPropertyFlags)
// changes the attribute bits of existing properties, class 4 binds a comma-separated list of names to the
// native functions of one native class, as methods (bindNatives) or as getter and setter pairs
// (bindNativeAccessors). A name may carry a version prefix that makes it visible only to newer content.
#include <string>
#include <string_view>
#include <vector>

#include "legacy/natives/native_call.h"
#include "player/core/legacy/native_classes.h"

namespace coreplayer {

namespace {

constexpr int32_t kLegacyPropertyFlagsClass = 1;
constexpr int32_t kLegacyNativeBindingClass = 4;
enum BindingMethod : uint64_t { kBindNatives = 0, kBindNativeAccessors = 1 };

// The pieces of a text between its commas, empty ones included, spaces kept.
std::vector<std::u16string> commaPieces(const VexilString16& text) {
  std::vector<std::u16string> pieces(1);
  const char16_t* units = text.chars();
  for (uint32_t i = 0; i < text.length(); i++) {
    if (units[i] == u',')
      pieces.emplace_back();
    else
      pieces.back().push_back(units[i]);
  }
  return pieces;
}

// The object argument: an object, or a live clip's object; anything else is none.
ScriptObject* objectArgument(LegacyBridge& bridge, ScriptAtom value) {
  return designatedObject(bridge, value);
}

// A piece's version prefix is removed; its attribute bits. "10" is the one prefix of two digits; any other
// piece starting with "1" only loses that digit.
uint32_t takeVersionPrefix(std::u16string& piece) {
  struct Prefix {
    const char16_t* text;
    uint32_t attributes;
  };
  static constexpr Prefix kPrefixes[] = {{u"10", kPropVersion10}, {u"6", kPropVersion6},
                                         {u"7", kPropVersion7},   {u"8", kPropVersion8},
                                         {u"9", kPropVersion9},   {u"1", 0}};
  for (const Prefix& p : kPrefixes) {
    const std::u16string_view text(p.text);
    if (piece.compare(0, text.size(), text) == 0) {
      piece.erase(0, text.size());
      return p.attributes;
    }
  }
  return 0;
}

}  // namespace

void legacyPropertyFlagsNative(NativeCallInfo& call) {
  LegacyBridge* bridge = callBridge(call);
  if (!bridge || call.argc < 3) return;
  ScriptAtom* args = callArguments(call);
  ScriptObject* o = objectArgument(*bridge, args[0]);
  if (!o) return;
  if (atomKind(args[1]) == kKindObject) args[1] = bridge->toStringAtom(args[1]);
  const uint32_t set = bridge->atomToInt(args[2]) & 0xFFFF;
  // Only plain objects and functions lose bits.
  const uint32_t clear = call.argc >= 4 && o->kind == kObjectPlain ? bridge->atomToInt(args[3]) & 0xFFFF : 0;
  if (!set && !clear) {
    o->setLength(0, true);
    return;
  }
  auto change = [&](PropertyEntry* slot) {
    o->clearAttributes(slot, clear);
    o->setAttributes(slot, set);
  };
  if (atomKind(args[1]) == kKindNull) {
    PropertyIterator it;
    ScriptObject::initPropertyIterator(it, o, false);
    while (PropertyEntry* slot = ScriptObject::nextProperty(it)) change(slot);
    return;
  }
  const bool cs = bridge->host().isCaseSensitive();
  for (const std::u16string& piece : commaPieces(bridge->atomToString16(args[1]))) {
    const ScriptAtom name = bridge->internText16(piece.data(), static_cast<uint32_t>(piece.size()));
    if (PropertyEntry* slot = o->findOwn(name, cs)) change(slot);
  }
}

void legacyNativeBindingNative(NativeCallInfo& call) {
  LegacyBridge* bridge = callBridge(call);
  if (!bridge || call.argc < 3 || call.index > kBindNativeAccessors) return;
  ScriptAtom* args = callArguments(call);
  ScriptObject* o = objectArgument(*bridge, args[0]);
  const uint32_t classId = static_cast<uint32_t>(bridge->atomToInt(args[1]));
  int64_t index = call.argc >= 4 ? bridge->atomToInt(args[3]) : 0;
  const uint32_t namesKind = atomKind(args[2]);
  if (!o || namesKind == kKindUndefined || namesKind == kKindNull) return;
  const std::vector<std::u16string> pieces = commaPieces(bridge->atomToString16(args[2]));
  auto function = [&](int64_t i) {
    ScriptAtom f = kUndefinedValue;
    bridge->newNativeFunction(classId, static_cast<uint64_t>(i), false, &f);
    return f;
  };
  for (std::u16string piece : pieces) {
    // A call-out of an earlier store may have destroyed the object.
    if (o->isDestroyed()) return;
    const uint32_t attributes = takeVersionPrefix(piece);
    const ScriptAtom name = bridge->internText16(piece.data(), static_cast<uint32_t>(piece.size()));
    if (call.index == kBindNatives) {
      o->setSlot(name, function(index), attributes);
      index += 1;
    } else {
      o->addProperty(name, function(index), function(index + 1), attributes);
      index += 2;
    }
  }
}

namespace {
const bool registeredFlags = registerLegacyNativeClass(kLegacyPropertyFlagsClass, &legacyPropertyFlagsNative);
const bool registeredBinding =
    registerLegacyNativeClass(kLegacyNativeBindingClass, &legacyNativeBindingNative);
}  // namespace

}  // namespace coreplayer
