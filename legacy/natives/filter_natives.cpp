// The filter classes of the shadow family and the blur: drop shadow (1101), blur (1102), glow (1103) and
// bevel (1107), each a thin script object around the renderer's filter core (filter_records.h), and the
// clone shared by every filter class (1112). Method 0 constructs; the other methods come in pairs, the odd
// one reading and the even one writing one property. The cores convert what is written
// (`setFromScript`); the natives convert the script values and read the fields back. The gradient,
// convolution, colour-matrix and displacement classes are filter_array_natives.cpp.
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "legacy/natives/filter_records.h"
#include "legacy/natives/native_call.h"
#include "player/core/legacy/native_classes.h"
#include "render/soft/filter_blur.h"
#include "render/soft/filter_shadow.h"

namespace coreplayer {

constexpr double kFilterPi = 3.14159265358979323846;

static bool isFilterTextValue(char value) {
  return value == 't';
}
static bool isFilterBooleanValue(char value) {
  return value == 'i' || value == 'k' || value == 'h';
}

void prepareFilterArgument(LegacyBridge& bridge, NativeCallInfo& call, int32_t i, char value) {
  ScriptAtom* args = callArguments(call);
  if (i >= call.argc || atomKind(args[i]) != kKindObject || isFilterBooleanValue(value)) return;
  args[i] = isFilterTextValue(value) ? bridge.toStringAtom(args[i])
                                     : bridge.numberToAtom(bridge.toNumber(args[i], false));
}

void convertFilterValue(LegacyBridge& bridge, ScriptAtom arg, char value, ShadowArguments* a) {
  switch (value) {
    case 'd':
      a->distance = bridge.toNumber(arg, false);
      return;
    case 'a':
      a->angleDegrees = bridge.toNumber(arg, false);
      return;
    case 'c':
      a->color = bridge.atomToInt(arg);
      return;
    case 'C':
      a->color2 = bridge.atomToInt(arg);
      return;
    case 'p':
      a->alpha = bridge.toNumber(arg, false);
      return;
    case 'P':
      a->alpha2 = bridge.toNumber(arg, false);
      return;
    case 'x':
      a->blurX = bridge.toNumber(arg, false);
      return;
    case 'y':
      a->blurY = bridge.toNumber(arg, false);
      return;
    case 's':
      a->strength = bridge.toNumber(arg, false);
      return;
    case 'q':
      a->quality = bridge.atomToInt(arg);
      return;
    case 'i':
      a->inner = bridge.atomToBoolean(arg);
      return;
    case 'k':
      a->knockout = bridge.atomToBoolean(arg);
      return;
    case 'h':
      a->hideObject = bridge.atomToBoolean(arg);
      return;
    case 't': {
      char* text = bridge.atomToCString(arg);
      a->type = text ? text : "";
      if (text) QZgc::systemFree(text);
      return;
    }
    default:
      return;
  }
}

void writeFilterValues(BitmapFilterCore* core, const ShadowArguments& a) {
  if (auto* shadow = dynamic_cast<DropShadowFilterCore*>(core)) {
    shadow->setFromScript(a);
  } else if (auto* blur = dynamic_cast<BlurFilterCore*>(core)) {
    blur->setFromScript(a.blurX, a.blurY, a.quality);
  }
}

ScriptAtom readFilterColour(LegacyBridge& bridge, uint32_t color, bool alpha) {
  return bridge.numberToAtom(alpha ? double(color >> 24) / 255 : double(color & 0xFFFFFFu));
}
void writeFilterColour(LegacyBridge& bridge, ScriptAtom arg, bool alpha, uint32_t* color) {
  if (!alpha) {
    *color = (*color & 0xFF000000u) | (uint32_t(bridge.atomToInt(arg)) & 0xFFFFFFu);
    return;
  }
  const double a = bridge.toNumber(arg, false);
  *color = (*color & 0xFFFFFFu) | uint32_t(std::clamp(a - a == 0 ? a : 0.0, 0.0, 1.0) * 255) << 24;
}

const char* filterTypeKeyword(const DropShadowFilterCore& f) {
  return f.full ? "full" : f.inner ? "inner" : "outer";
}

ScriptAtom readFilterValue(LegacyBridge& bridge, CorePlayer* player, BitmapFilterCore* core, char value) {
  if (auto* blur = dynamic_cast<BlurFilterCore*>(core)) {
    if (value == 'x') return bridge.numberToAtom(blur->blurX);
    if (value == 'y') return bridge.numberToAtom(blur->blurY);
    if (value == 'q') return bridge.numberToAtom(double(blur->quality));
    return kUndefinedValue;
  }
  auto* f = dynamic_cast<DropShadowFilterCore*>(core);
  if (!f) return kUndefinedValue;
  auto boolean = [](bool b) { return b ? kTrueValue : kFalseValue; };
  switch (value) {
    case 'd':
      return bridge.numberToAtom(f->distance);
    case 'a':
      return bridge.numberToAtom(f->angle * 180 / kFilterPi);
    case 'c':
    case 'p':
      return readFilterColour(bridge, f->color, value == 'p');
    case 'C':
    case 'P':
      return readFilterColour(bridge, f->color2, value == 'P');
    case 'x':
      return bridge.numberToAtom(f->blurX);
    case 'y':
      return bridge.numberToAtom(f->blurY);
    case 's':
      return bridge.numberToAtom(double(f->strength) / 256);
    case 'q':
      return bridge.numberToAtom(double(f->quality));
    case 'i':
      return boolean(f->inner);
    case 'k':
      return boolean(f->knockout);
    case 'h':
      return boolean(!f->compositeSource);
    case 't':
      return newTextValue(player, filterTypeKeyword(*f));
    default:
      return kUndefinedValue;
  }
}

BitmapFilterCore* filterReceiver(LegacyBridge& bridge, NativeCallInfo& call, uint8_t kind,
                                 uint8_t otherKind) {
  ScriptObject* self = resolveReceiver(bridge, call);
  if (!self || (self->kind != kind && self->kind != otherKind)) return nullptr;
  return legacyFilterCoreOf(call.thisValue);
}

namespace {

// One class: its object kind, the values of its constructor's arguments and of its property pairs (method
// 2k + 1 reads and 2k + 2 writes the k-th), each a letter of filter_records.h.
struct LegacyFilterClass {
  int32_t classId;
  uint8_t kind;
  const char* constructorValues;
  const char* properties;
  BitmapFilterCore* (*make)();
};

constexpr LegacyFilterClass kShadowFamily[] = {
    {1101, 28, "dacpxysqikh", "dacpqikxysh",
     []() -> BitmapFilterCore* { return new (std::nothrow) DropShadowFilterCore; }},
    {1102, 29, "xyq", "xyq", []() -> BitmapFilterCore* { return new (std::nothrow) BlurFilterCore; }},
    {1103, 30, "cpxysqik", "cpqikxys",
     []() -> BitmapFilterCore* { return new (std::nothrow) GlowFilterCore; }},
    {1107, 31, "dacpCPxysqtk", "dacpCPqskxyt",
     []() -> BitmapFilterCore* { return new (std::nothrow) BevelFilterCore; }},
};

void constructFilter(LegacyBridge& bridge, NativeCallInfo& call, const LegacyFilterClass& c) {
  ScriptObject* self = atomObject(call.thisValue);
  if (!call.constructing || !isPlainObject(self)) return;
  const int32_t count = static_cast<int32_t>(std::strlen(c.constructorValues));
  for (int32_t i = 0; i < count; i++) prepareFilterArgument(bridge, call, i, c.constructorValues[i]);
  std::unique_ptr<BitmapFilterCore> core(c.make());
  if (!core) {
    call.thisValue = kUndefinedValue;
    return;
  }
  ShadowArguments a;
  for (int32_t i = 0; i < count && i < call.argc; i++)
    convertFilterValue(bridge, call.args[i], c.constructorValues[i], &a);
  writeFilterValues(core.get(), a);
  if (!attachFilterCore(self, std::move(core))) call.thisValue = kUndefinedValue;
}

void filterClassNative(NativeCallInfo& call, const LegacyFilterClass& c) {
  LegacyBridge* bridge = callBridge(call);
  if (!bridge) return;
  if (call.index == 0) {
    constructFilter(*bridge, call, c);
    return;
  }
  const uint64_t pairs = std::strlen(c.properties);
  if (call.index > 2 * pairs) return;
  const char value = c.properties[(call.index - 1) / 2];
  const bool setter = call.index % 2 == 0;
  if (setter) prepareFilterArgument(*bridge, call, 0, value);
  BitmapFilterCore* core = filterReceiver(*bridge, call, c.kind, c.kind);
  if (!core) return;
  if (!setter) {
    call.result = readFilterValue(*bridge, call.player, core, value);
  } else if (call.argc >= 1) {
    ShadowArguments a;
    convertFilterValue(*bridge, call.args[0], value, &a);
    writeFilterValues(core, a);
  }
}

template <int N>
void shadowFamilyNative(NativeCallInfo& call) {
  filterClassNative(call, kShadowFamily[N]);
}

// Class 1112, method 1: a new object of the same prototype and kind with a clone of the record.
void legacyFilterCloneNative(NativeCallInfo& call) {
  LegacyBridge* bridge = callBridge(call);
  if (!bridge || call.index != 1) return;
  ScriptObject* self = resolveReceiver(*bridge, call);
  BitmapFilterCore* core = legacyFilterCoreOf(call.thisValue);
  if (!self || !core) return;
  ScriptObject* copy = bridge->createScriptObject();
  if (ScriptObject* prototype = self->getPrototype()) copy->setPrototype(objectAtom(prototype), 0);
  call.result = objectAtom(copy);
  attachFilterCore(copy, core->clone());
}

const bool dropShadowRegistered = registerLegacyNativeClass(1101, &shadowFamilyNative<0>);
const bool blurRegistered = registerLegacyNativeClass(1102, &shadowFamilyNative<1>);
const bool glowRegistered = registerLegacyNativeClass(1103, &shadowFamilyNative<2>);
const bool bevelRegistered = registerLegacyNativeClass(1107, &shadowFamilyNative<3>);
const bool filterCloneRegistered = registerLegacyNativeClass(1112, &legacyFilterCloneNative);
}  // namespace

}  // namespace coreplayer
