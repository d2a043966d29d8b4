// The filter classes with arrays or a map: gradient glow and gradient bevel (1108), convolution (1109),
// colour matrix (1110) and displacement map (1111), on the model of filter_natives.cpp. Arrays are read as
// snapshots of numbers before the record is touched, so no script runs while a record changes; the cores
// convert what is written (`setFromScript`), and the rules of these classes that differ from the cores'
// stay here: the property writes of a gradient's stops keep what the write does not name, a convolution
// constructed without arguments keeps its divisor, and mode keywords compare exactly.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "legacy/natives/bitmap_records.h"
#include "legacy/natives/display_arguments.h"
#include "legacy/natives/display_values.h"
#include "legacy/natives/filter_records.h"
#include "legacy/natives/native_call.h"
#include "player/core/legacy/native_classes.h"
#include "render/soft/filter_colour_matrix.h"
#include "render/soft/filter_convolution.h"
#include "render/soft/filter_displacement.h"
#include "render/soft/filter_gradient.h"

namespace coreplayer {

namespace {

constexpr uint8_t kGradientGlowKind = 32, kGradientBevelKind = 33, kConvolutionKind = 34,
                  kColorMatrixKind = 35, kDisplacementKind = 36;
// The most weights a convolution matrix write takes from its array, the first ones (a bound of our own: an
// array's length is the content's to claim, and a 15 x 15 matrix uses 225).
constexpr int32_t kMaxConvolutionWeights = 1 << 16;

// The first elements of an object's array part as numbers, at most limit of them; nothing for a value that
// is not an object. Elements are converted one by one, each after the array was read again.
std::vector<double> filterArrayNumbers(LegacyBridge& bridge, ScriptAtom value, int32_t limit) {
  std::vector<double> out;
  ScriptObject* o = atomKind(value) == kKindObject ? atomObject(value) : nullptr;
  for (int32_t i = 0; o && i < limit && i < o->getLength(); i++) {
    ScriptAtom e = kUndefinedValue;
    o->getElement(i, &e);
    out.push_back(bridge.toNumber(e, false));
  }
  return out;
}

bool isFilterObjectArgument(ScriptAtom value) {
  return atomKind(value) == kKindObject;
}

int32_t filterInteger(double d) {
  return static_cast<int32_t>(LegacyBridge::toUint32(d));
}

std::vector<int32_t> filterIntegers(const std::vector<double>& numbers) {
  std::vector<int32_t> out;
  out.reserve(numbers.size());
  for (double d : numbers) out.push_back(filterInteger(d));
  return out;
}

// Methods 15 to 18 of the convolution and the map: the colour and the alpha of their colour word. False for
// any other method.
bool colourPropertyCall(LegacyBridge& bridge, NativeCallInfo& call, uint32_t* color) {
  if (call.index < 15 || call.index > 18) return false;
  const bool alpha = call.index >= 17;
  if (call.index % 2) {
    call.result = readFilterColour(bridge, *color, alpha);
  } else if (call.argc >= 1) {
    writeFilterColour(bridge, call.args[0], alpha, color);
  }
  return true;
}

ScriptAtom filterNumberArray(CorePlayer* player, const std::vector<float>& values) {
  ScriptObject* array = numberArrayFromFloats(player, values.data(), int32_t(values.size()));
  return array ? objectAtom(array) : kUndefinedValue;
}

// ---- gradient glow and gradient bevel (1108)

// The property letters of filter_records.h, with L, A and R for the colours, alphas and ratios arrays.
constexpr const char* kGradientConstructor = "daLARxysqtk";
constexpr const char* kGradientProperties = "daLARxyqskt";

bool isGradientArray(char value) {
  return value == 'L' || value == 'A' || value == 'R';
}

// The stops as they stand, in the form of the core's script arguments: the colours of the used entries and
// the alphas of all sixteen.
GradientArguments currentGradientStops(const GradientFilterCore& g) {
  GradientArguments a;
  a.colors.emplace();
  for (int i = 0; i < g.stopCount; i++) a.colors->push_back(int32_t(g.colors[size_t(i)] & 0xFFFFFFu));
  a.alphasGiven = true;
  for (uint32_t c : g.colors) a.alphas.push_back(double(c >> 24) / 255);
  return a;
}

// The gradient's arrays of a write: colours (at most the sixteen stops), alphas and ratios (at most the
// colours' count), snapshotted in argument order.
struct GradientSnapshot {
  std::vector<double> colors, alphas, ratios;
  bool colorsGiven = false, alphasGiven = false, alphasNull = false, ratiosGiven = false;
};

void writeGradientArray(GradientFilterCore& g, char value, const GradientSnapshot& s) {
  GradientArguments a = currentGradientStops(g);
  if (value == 'L') {
    if (!s.colorsGiven) return;
    a.colors = filterIntegers(s.colors);
  } else if (value == 'A') {
    if (!s.alphasGiven && !s.alphasNull) return;
    a.alphasNull = s.alphasNull;
    a.alphas = s.alphas;
  } else {
    if (!s.ratiosGiven) return;
    a.ratios = filterIntegers(s.ratios);
  }
  g.setFromScript(a);
}

ScriptAtom readGradientArray(LegacyBridge& bridge, const GradientFilterCore& g, char value) {
  ScriptObject* array = bridge.newArray(0);
  for (int32_t i = 0; i < g.stopCount; i++) {
    const uint32_t c = g.colors[size_t(i)];
    const double v = value == 'L'   ? double(c & 0xFFFFFFu)
                     : value == 'A' ? double(c >> 24) / 255
                                    : g.ratios[size_t(i)];
    bridge.setElement(array, i, bridge.numberToAtom(v));
  }
  return objectAtom(array);
}

void gradientNative(NativeCallInfo& call) {
  LegacyBridge* bridge = callBridge(call);
  if (!bridge) return;
  const bool constructor = call.index == 0 || call.index == 1000;
  const uint64_t pairs = std::strlen(kGradientProperties);
  if (!constructor && (call.index > 2 * pairs)) return;
  const char* values = constructor ? kGradientConstructor : kGradientProperties + (call.index - 1) / 2;
  const bool setter = !constructor && call.index % 2 == 0;
  // Argument preparation, in argument order.
  GradientSnapshot s;
  const int32_t count = constructor ? int32_t(std::strlen(values)) : setter ? 1 : 0;
  for (int32_t i = 0; i < count && i < call.argc; i++) {
    const char value = values[i];
    const ScriptAtom arg = call.args[i];
    if (!isGradientArray(value)) {
      prepareFilterArgument(*bridge, call, i, value);
    } else if (value == 'L') {
      s.colorsGiven = isFilterObjectArgument(arg);
      s.colors = filterArrayNumbers(*bridge, arg, GradientFilterCore::kMaxStops);
    } else {
      const int32_t limit = constructor ? int32_t(s.colors.size()) : GradientFilterCore::kMaxStops;
      std::vector<double> numbers = filterArrayNumbers(*bridge, arg, limit);
      if (value == 'A') {
        s.alphasGiven = isFilterObjectArgument(arg);
        s.alphasNull = atomKind(arg) == kKindNull;
        s.alphas = std::move(numbers);
      } else {
        s.ratiosGiven = isFilterObjectArgument(arg);
        s.ratios = std::move(numbers);
      }
    }
  }
  if (constructor) {
    ScriptObject* self = atomObject(call.thisValue);
    if (!call.constructing || !isPlainObject(self)) return;
    std::unique_ptr<GradientFilterCore> core(new (std::nothrow) GradientFilterCore(call.index == 1000));
    if (!core) {
      call.thisValue = kUndefinedValue;
      return;
    }
    GradientArguments a;
    for (int32_t i = 0; i < count && i < call.argc; i++)
      if (!isGradientArray(values[i])) convertFilterValue(*bridge, call.args[i], values[i], &a.shadow);
    if (call.argc >= 3 && s.colorsGiven) a.colors = filterIntegers(s.colors);
    a.alphasGiven = call.argc >= 4 && (s.alphasGiven || s.alphasNull);
    a.alphasNull = s.alphasNull;
    a.alphas = s.alphas;
    if (call.argc >= 5 && s.ratiosGiven) a.ratios = filterIntegers(s.ratios);
    core->setFromScript(a);
    if (!attachFilterCore(self, std::move(core))) call.thisValue = kUndefinedValue;
    return;
  }
  auto* g =
      dynamic_cast<GradientFilterCore*>(filterReceiver(*bridge, call, kGradientGlowKind, kGradientBevelKind));
  if (!g) return;
  const char value = *values;
  if (!setter) {
    call.result = isGradientArray(value) ? readGradientArray(*bridge, *g, value)
                                         : readFilterValue(*bridge, call.player, g, value);
  } else if (call.argc >= 1) {
    if (isGradientArray(value)) {
      writeGradientArray(*g, value, s);
    } else {
      ShadowArguments a;
      convertFilterValue(*bridge, call.args[0], value, &a);
      g->DropShadowFilterCore::setFromScript(a);
    }
  }
}

// ---- convolution (1109)

enum ConvolutionMethod : uint64_t {
  kConvolutionMatrixXRead = 1,
  kConvolutionMatrixXWrite,
  kConvolutionMatrixYRead,
  kConvolutionMatrixYWrite,
  kConvolutionMatrixRead,
  kConvolutionMatrixWrite,
  kConvolutionDivisorRead,
  kConvolutionDivisorWrite,
  kConvolutionBiasRead,
  kConvolutionBiasWrite,
  kConvolutionPreserveAlphaRead,
  kConvolutionPreserveAlphaWrite,
  kConvolutionClampRead,
  kConvolutionClampWrite,
  kConvolutionColorRead,
  kConvolutionColorWrite,
  kConvolutionAlphaRead,
  kConvolutionAlphaWrite,
};

void constructConvolution(LegacyBridge& bridge, NativeCallInfo& call) {
  ScriptAtom* args = callArguments(call);
  // Numbers first (the booleans are converted where they are used), then the matrix's first weights.
  for (int32_t i = 0; i < call.argc && i < 9; i++)
    if (i != 2 && i != 5 && i != 6 && isFilterObjectArgument(args[i]))
      args[i] = bridge.numberToAtom(bridge.toNumber(args[i], false));
  ConvolutionArguments a;
  if (call.argc >= 1) a.matrixX = bridge.atomToInt(args[0]);
  if (call.argc >= 2) a.matrixY = bridge.atomToInt(args[1]);
  if (call.argc >= 3) {
    const int32_t x = std::clamp(a.matrixX.value_or(0), 0, 15), y = std::clamp(a.matrixY.value_or(0), 0, 15);
    a.matrix = filterArrayNumbers(bridge, args[2], x * y);
  }
  ScriptObject* self = atomObject(call.thisValue);
  if (!call.constructing || !isPlainObject(self)) return;
  std::unique_ptr<ConvolutionFilterCore> core(new (std::nothrow) ConvolutionFilterCore);
  if (!core) {
    call.thisValue = kUndefinedValue;
    return;
  }
  if (call.argc >= 4) a.divisor = bridge.toNumber(args[3], false);
  if (call.argc >= 5) a.bias = bridge.toNumber(args[4], false);
  if (call.argc >= 6) a.preserveAlpha = bridge.atomToBoolean(args[5]);
  if (call.argc >= 7) a.clamp = bridge.atomToBoolean(args[6]);
  if (call.argc >= 8) a.color = bridge.atomToInt(args[7]);
  if (call.argc >= 9) a.alpha = bridge.toNumber(args[8], false);
  // Without arguments every default stays, the divisor 1 among them.
  if (call.argc > 0) core->setFromScript(a);
  if (!attachFilterCore(self, std::move(core))) call.thisValue = kUndefinedValue;
}

void convolutionNative(NativeCallInfo& call) {
  LegacyBridge* bridge = callBridge(call);
  if (!bridge) return;
  if (call.index == 0) {
    constructConvolution(*bridge, call);
    return;
  }
  if (call.index > kConvolutionAlphaWrite) return;
  const bool setter = call.index % 2 == 0;
  const bool booleanValue =
      call.index == kConvolutionPreserveAlphaWrite || call.index == kConvolutionClampWrite;
  ScriptAtom* args = callArguments(call);
  std::vector<double> weights;
  if (setter && call.argc >= 1) {
    if (call.index == kConvolutionMatrixWrite) {
      weights = filterArrayNumbers(*bridge, args[0], kMaxConvolutionWeights);
    } else if (!booleanValue && isFilterObjectArgument(args[0])) {
      args[0] = bridge->numberToAtom(bridge->toNumber(args[0], false));
    }
  }
  auto* f =
      dynamic_cast<ConvolutionFilterCore*>(filterReceiver(*bridge, call, kConvolutionKind, kConvolutionKind));
  if (!f) return;
  auto boolean = [](bool b) { return b ? kTrueValue : kFalseValue; };
  if (colourPropertyCall(*bridge, call, &f->color)) return;
  if (!setter) {
    switch (call.index) {
      case kConvolutionMatrixXRead:
        call.result = bridge->numberToAtom(f->matrixX);
        return;
      case kConvolutionMatrixYRead:
        call.result = bridge->numberToAtom(f->matrixY);
        return;
      case kConvolutionMatrixRead:
        call.result = filterNumberArray(call.player, f->matrix);
        return;
      case kConvolutionDivisorRead:
        call.result = bridge->numberToAtom(f->divisor);
        return;
      case kConvolutionBiasRead:
        call.result = bridge->numberToAtom(f->bias);
        return;
      case kConvolutionPreserveAlphaRead:
        call.result = boolean(f->preserveAlpha);
        return;
      default:
        call.result = boolean(f->clamp);
        return;
    }
  }
  if (call.argc < 1) return;
  const ScriptAtom arg = args[0];
  switch (call.index) {
    case kConvolutionMatrixXWrite:
      f->resizeMatrix(std::clamp(bridge->atomToInt(arg), 0, 15), f->matrixY);
      return;
    case kConvolutionMatrixYWrite:
      f->resizeMatrix(f->matrixX, std::clamp(bridge->atomToInt(arg), 0, 15));
      return;
    case kConvolutionMatrixWrite:
      f->matrix.assign(weights.begin(), weights.end());
      f->resizeMatrix(f->matrixX, f->matrixY);
      return;
    case kConvolutionDivisorWrite:
      f->divisor = float(bridge->toNumber(arg, false));
      return;
    case kConvolutionBiasWrite:
      f->bias = float(bridge->toNumber(arg, false));
      return;
    case kConvolutionPreserveAlphaWrite:
      f->preserveAlpha = bridge->atomToBoolean(arg);
      return;
    default:
      f->clamp = bridge->atomToBoolean(arg);
      return;
  }
}

// ---- colour matrix (1110)

void colorMatrixNative(NativeCallInfo& call) {
  LegacyBridge* bridge = callBridge(call);
  if (!bridge || call.index > 2) return;
  const bool writes = call.index != 1 && call.argc >= 1;
  const bool array = writes && isFilterObjectArgument(call.args[0]);
  const std::vector<double> entries =
      array ? filterArrayNumbers(*bridge, call.args[0], 20) : std::vector<double>{};
  if (call.index == 0) {
    ScriptObject* self = atomObject(call.thisValue);
    if (!call.constructing || !isPlainObject(self)) return;
    std::unique_ptr<ColorMatrixFilterCore> core(new (std::nothrow) ColorMatrixFilterCore);
    if (!core) {
      call.thisValue = kUndefinedValue;
      return;
    }
    // A missing or non-array matrix keeps the identity.
    if (array) {
      core->setFromScript(entries);
    } else {
      core->prepareMatrix();
    }
    if (!attachFilterCore(self, std::move(core))) call.thisValue = kUndefinedValue;
    return;
  }
  auto* f =
      dynamic_cast<ColorMatrixFilterCore*>(filterReceiver(*bridge, call, kColorMatrixKind, kColorMatrixKind));
  if (!f) return;
  if (call.index == 1) {
    ScriptObject* out = numberArrayFromFloats(call.player, f->matrix.data(), int32_t(f->matrix.size()));
    if (out) call.result = objectAtom(out);
  } else if (array) {
    f->setFromScript(entries);
  }
}

// ---- displacement map (1111)

enum DisplacementMethod : uint64_t {
  kDisplacementMapBitmapRead = 1,
  kDisplacementMapBitmapWrite,
  kDisplacementMapPointRead,
  kDisplacementMapPointWrite,
  kDisplacementComponentXRead,
  kDisplacementComponentXWrite,
  kDisplacementComponentYRead,
  kDisplacementComponentYWrite,
  kDisplacementScaleXRead,
  kDisplacementScaleXWrite,
  kDisplacementScaleYRead,
  kDisplacementScaleYWrite,
  kDisplacementModeRead,
  kDisplacementModeWrite,
  kDisplacementColorRead,
  kDisplacementColorWrite,
  kDisplacementAlphaRead,
  kDisplacementAlphaWrite,
};

// A mode keyword compared exactly: "clamp", "color" and "ignore" name their modes, anything else wraps.
const char* exactDisplacementMode(LegacyBridge& bridge, ScriptAtom value) {
  char* text = bridge.atomToCString(value);
  const char* name = "wrap";
  for (const char* mode : {"clamp", "color", "ignore"})
    if (text && std::strcmp(text, mode) == 0) name = mode;
  if (text) QZgc::systemFree(text);
  return name;
}

// The point conversion: the integers of an object's "x" and "y", (0, 0) for anything else.
void filterPointOf(LegacyBridge& bridge, ScriptAtom value, int32_t* x, int32_t* y) {
  *x = *y = 0;
  ScriptObject* o = isFilterObjectArgument(value) ? atomObject(value) : nullptr;
  if (!o) return;
  ScriptAtom vx = kUndefinedValue, vy = kUndefinedValue;
  bridge.getPropertyByName(o, "x", &vx, 0, nullptr);
  bridge.getPropertyByName(o, "y", &vy, 0, nullptr);
  *x = bridge.atomToInt(vx);
  *y = bridge.atomToInt(vy);
}

void constructDisplacement(LegacyBridge& bridge, NativeCallInfo& call) {
  ScriptAtom* args = callArguments(call);
  DisplacementArguments a;
  if (call.argc >= 1) {
    resolveClipArgument(call, &args[0]);
    a.map = bitmapOfArgument(call, args[0], true);
  }
  if (call.argc >= 2) {
    int32_t x = 0, y = 0;
    filterPointOf(bridge, args[1], &x, &y);
    a.mapPointX = x;
    a.mapPointY = y;
  }
  if (call.argc >= 3) a.componentX = bridge.atomToInt(args[2]);
  if (call.argc >= 4) a.componentY = bridge.atomToInt(args[3]);
  if (call.argc >= 5) a.scaleX = bridge.toNumber(args[4], false);
  if (call.argc >= 6) a.scaleY = bridge.toNumber(args[5], false);
  if (call.argc >= 7) a.mode = exactDisplacementMode(bridge, args[6]);
  if (call.argc >= 8) a.color = bridge.atomToInt(args[7]);
  if (call.argc >= 9) a.alpha = bridge.toNumber(args[8], false);
  ScriptObject* self = atomObject(call.thisValue);
  if (!call.constructing || !isPlainObject(self)) return;
  std::unique_ptr<DisplacementMapFilterCore> core(new (std::nothrow) DisplacementMapFilterCore);
  if (!core) {
    call.thisValue = kUndefinedValue;
    return;
  }
  core->setFromScript(a);
  if (!attachFilterCore(self, std::move(core))) call.thisValue = kUndefinedValue;
}

void displacementNative(NativeCallInfo& call) {
  LegacyBridge* bridge = callBridge(call);
  if (!bridge) return;
  if (call.index == 0) {
    constructDisplacement(*bridge, call);
    return;
  }
  if (call.index > kDisplacementAlphaWrite) return;
  const bool setter = call.index % 2 == 0;
  ScriptAtom* args = callArguments(call);
  if (call.index == kDisplacementMapBitmapWrite && call.argc >= 1) resolveClipArgument(call, &args[0]);
  DisplacementArguments a;
  if (setter && call.argc >= 1) {
    const ScriptAtom arg = args[0];
    switch (call.index) {
      case kDisplacementMapPointWrite: {
        int32_t x = 0, y = 0;
        filterPointOf(*bridge, arg, &x, &y);
        a.mapPointX = x;
        a.mapPointY = y;
        break;
      }
      case kDisplacementComponentXWrite:
        a.componentX = bridge->atomToInt(arg);
        break;
      case kDisplacementComponentYWrite:
        a.componentY = bridge->atomToInt(arg);
        break;
      case kDisplacementScaleXWrite:
        a.scaleX = bridge->toNumber(arg, false);
        break;
      case kDisplacementScaleYWrite:
        a.scaleY = bridge->toNumber(arg, false);
        break;
      case kDisplacementModeWrite:
        a.mode = exactDisplacementMode(*bridge, arg);
        break;
      default:  // the colour and the alpha, converted once the receiver is known
        if (isFilterObjectArgument(arg)) args[0] = bridge->numberToAtom(bridge->toNumber(arg, false));
        break;
    }
  }
  auto* f = dynamic_cast<DisplacementMapFilterCore*>(
      filterReceiver(*bridge, call, kDisplacementKind, kDisplacementKind));
  if (!f) return;
  if (colourPropertyCall(*bridge, call, &f->color)) return;
  if (call.index == kDisplacementMapBitmapRead) {
    // A new bitmap object over the same core, with a reference of its own.
    if (SBitmapCore* map = f->map()) {
      map->addListener(nullptr);
      call.result = wrapBitmapData(call, map);
    }
    return;
  }
  if (call.index == kDisplacementMapBitmapWrite) {
    if (call.argc >= 1) f->setMap(bitmapOfArgument(call, args[0], true));
    return;
  }
  if (!setter) {
    switch (call.index) {
      case kDisplacementMapPointRead: {
        const double point[2] = {double(f->mapPointX), double(f->mapPointY)};
        constructGeomObject(call, "vexil.geom.Point", point, 2);
        return;
      }
      case kDisplacementComponentXRead:
        call.result = bridge->numberToAtom(f->componentX);
        return;
      case kDisplacementComponentYRead:
        call.result = bridge->numberToAtom(f->componentY);
        return;
      case kDisplacementScaleXRead:
        call.result = bridge->numberToAtom(f->scaleX);
        return;
      case kDisplacementScaleYRead:
        call.result = bridge->numberToAtom(f->scaleY);
        return;
      default:
        call.result = newTextValue(call.player, displacementModeName(f->mode));
        return;
    }
  }
  if (call.argc < 1) return;
  // A component write drops the scanned maximum; a map point write does not.
  if (a.componentX || a.componentY) f->scanned = false;
  f->setFromScript(a);
}

const bool gradientRegistered = registerLegacyNativeClass(1108, &gradientNative);
const bool convolutionRegistered = registerLegacyNativeClass(1109, &convolutionNative);
const bool colorMatrixRegistered = registerLegacyNativeClass(1110, &colorMatrixNative);
const bool displacementRegistered = registerLegacyNativeClass(1111, &displacementNative);

}  // namespace

}  // namespace coreplayer
