// The script tables as constant data: the OpenType script tag of each script code (0 to 65; later codes take
// DFLT) and the shaper each code uses, and the shaper pairs themselves.
#include "text/engine/layout/shapers/script_shapers.h"

namespace fontengine {

namespace {

constexpr uint32_t kDflt = otTag("DFLT");

// clang-format off
constexpr uint32_t kScriptTags[66] = {
    kDflt,       otTag("arab"), otTag("armn"), kDflt,       otTag("bng2"), otTag("bopo"), otTag("brai"), kDflt,
    kDflt,       otTag("cans"), otTag("cher"), kDflt,       kDflt,       otTag("cyrl"), otTag("dev2"), kDflt,
    otTag("ethi"), otTag("geor"), kDflt,       kDflt,       otTag("grek"), otTag("gjr2"), otTag("gur2"), otTag("hang"),
    otTag("hani"), kDflt,       otTag("hebr"), otTag("kana"), otTag("kana"), kDflt,       otTag("kana"), kDflt,
    otTag("khmr"), otTag("knd2"), otTag("lao "), otTag("latn"), kDflt,       kDflt,       otTag("mlm2"), otTag("mong"),
    otTag("mymr"), kDflt,       otTag("ogam"), otTag("ory2"), kDflt,       kDflt,       kDflt,       otTag("runr"),
    kDflt,       otTag("sinh"), kDflt,       otTag("syrc"), kDflt,       kDflt,       kDflt,       otTag("tml2"),
    otTag("tel2"), kDflt,       kDflt,       otTag("thaa"), otTag("thai"), otTag("tibt"), kDflt,       kDflt,
    kDflt,       otTag("yi  "),
};
// clang-format on

constexpr uint8_t kindOf(uint32_t code) {
  switch (code) {
    case 1:
      return kShaperJoining;
    case 26:
      return kShaperMarked;
    case 4:
    case 14:
    case 21:
    case 22:
    case 33:
    case 38:
    case 43:
    case 49:
    case 55:
    case 56:
      return kShaperIndic;
    case 32:
      return kShaperKhmer;
    case 34:
    case 60:
      return kShaperThaiLao;
    case 61:
      return kShaperTibetan;
    default:
      return kShaperGeneric;
  }
}

constexpr auto kShaperKinds = [] {
  struct Table {
    uint8_t kinds[127];
  } t{};
  for (uint32_t c = 0; c < 127; ++c) t.kinds[c] = kindOf(c);
  return t;
}();

}  // namespace

const ScriptShaper scriptShapers[kShaperCount] = {
    {analyseGeneric, shapeGeneric}, {analyseJoining, shapeJoining}, {analyseMarked, shapeGeneric},
    {analyseIndic, shapeIndic},     {analyseKhmer, shapeIndic},     {analyseThaiLao, shapeThai},
    {analyseTibetan, shapeTibetan},
};

uint32_t shaperKindOfScript(uint32_t code) {
  return code < 127 ? kShaperKinds.kinds[code] : kShaperGeneric;
}

uint32_t scriptTagOfScript(uint32_t code) {
  return code < 66 ? kScriptTags[code] : kDflt;
}

}  // namespace fontengine
