#include "tests/render/stage3d/support/agal_reference.h"

#include <algorithm>
#include <cmath>

#include "render/stage3d/agal_format.h"
#include "render/stage3d/agal_rewrite.h"

namespace stage3d_testing {

using namespace coreplayer;

namespace {

struct Machine {
  const ReferenceInputs& in;
  Vec4 temporaries[26] = {};
  Vec4 intermediates[26] = {};
  Vec4 output = {};

  Vec4 registerValue(uint32_t type, uint32_t number) const {
    switch (type) {
      case kAgalConstant:
        return number < 200 ? in.constants[number] : Vec4{};
      case kAgalTemporary:
        return number < 26 ? temporaries[number] : Vec4{};
      case kAgalVarying:
        return number < 10 ? in.varyings[number] : Vec4{};
      case kAgalIntermediate:
        return number < 26 ? intermediates[number] : Vec4{};
      case kAgalInlineConstant: {
        const float* v = kAgalInlineConstants[number & 3];
        return {v[0], v[1], v[2], v[3]};
      }
      default:
        return {};
    }
  }
  Vec4 read(const uint8_t* operand) const {
    const AgalSource s = AgalSource::read(operand);
    Vec4 r = registerValue(s.type, s.number);
    return {r[s.selector(0)], r[s.selector(1)], r[s.selector(2)], r[s.selector(3)]};
  }
  Vec4 readRow(const uint8_t* operand, uint32_t row) const {
    AgalSource s = AgalSource::read(operand);
    Vec4 r = registerValue(s.type, s.number + row);
    return {r[s.selector(0)], r[s.selector(1)], r[s.selector(2)], r[s.selector(3)]};
  }
  void write(const AgalToken& t, const Vec4& v) {
    Vec4* d = nullptr;
    if (t.destType == kAgalTemporary && t.destNumber < 26) d = &temporaries[t.destNumber];
    if (t.destType == kAgalIntermediate && t.destNumber < 26) d = &intermediates[t.destNumber];
    if (t.destType == kAgalOutput) d = &output;
    if (!d) return;
    for (int c = 0; c < 4; c++)
      if (t.destMask & (1 << c)) (*d)[c] = v[c];
  }
  Vec4 sample(const Vec4& coordinate) const {
    const int32_t n = in.textureSize;
    auto texel = [n](float f) { return std::clamp(int32_t(std::floor(f * float(n))), 0, n - 1); };
    const uint8_t* p = in.texture + 4 * (texel(coordinate[1]) * n + texel(coordinate[0]));
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
  }
};

Vec4 map(const Vec4& a, float (*f)(float)) {
  return {f(a[0]), f(a[1]), f(a[2]), f(a[3])};
}
Vec4 map2(const Vec4& a, const Vec4& b, float (*f)(float, float)) {
  return {f(a[0], b[0]), f(a[1], b[1]), f(a[2], b[2]), f(a[3], b[3])};
}
Vec4 splat(float x) {
  return {x, x, x, x};
}
float dot3(const Vec4& a, const Vec4& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
float dot4(const Vec4& a, const Vec4& b) {
  return dot3(a, b) + a[3] * b[3];
}

}  // namespace

ReferenceResult evaluateFragment(const std::vector<uint8_t>& program, const ReferenceInputs& in) {
  Machine m{in};
  ReferenceResult result;
  // Per open block: whether the enclosing code runs and whether this branch runs.
  std::vector<std::pair<bool, bool>> blocks;
  bool running = true;
  for (size_t k = 0; k < agalTokenCount(program.size()); k++) {
    const AgalToken t = AgalToken::read(program.data() + kAgalHeaderSize + k * kAgalTokenSize);
    if (t.opcode >= kAgalIfe && t.opcode <= kAgalIfl) {
      const float a = m.read(t.source1)[0], b = m.read(t.source2)[0];
      const bool c = t.opcode == kAgalIfe   ? a == b
                     : t.opcode == kAgalIne ? a != b
                     : t.opcode == kAgalIfg ? a >= b
                                            : a < b;
      blocks.push_back({running, c});
      running = running && c;
      continue;
    }
    if (t.opcode == kAgalEls) {
      blocks.back().second = !blocks.back().second;
      running = blocks.back().first && blocks.back().second;
      continue;
    }
    if (t.opcode == kAgalEif) {
      running = blocks.back().first;
      blocks.pop_back();
      continue;
    }
    if (!running) continue;
    const Vec4 a = m.read(t.source1), b = m.read(t.source2);
    switch (t.opcode) {
      case kAgalMov:
        m.write(t, a);
        break;
      case kAgalAdd:
        m.write(t, map2(a, b, [](float x, float y) { return x + y; }));
        break;
      case kAgalSub:
        m.write(t, map2(a, b, [](float x, float y) { return x - y; }));
        break;
      case kAgalMul:
        m.write(t, map2(a, b, [](float x, float y) { return x * y; }));
        break;
      case kAgalDiv:
        m.write(t, map2(a, b, [](float x, float y) { return x / y; }));
        break;
      case kAgalRcp:
        m.write(t, map(a, [](float x) { return 1.0f / x; }));
        break;
      case kAgalMin:
        m.write(t, map2(a, b, [](float x, float y) { return std::min(x, y); }));
        break;
      case kAgalMax:
        m.write(t, map2(a, b, [](float x, float y) { return std::max(x, y); }));
        break;
      case kAgalFrc:
        m.write(t, map(a, [](float x) { return x - std::floor(x); }));
        break;
      case kAgalSqt:
        m.write(t, map(a, [](float x) { return std::sqrt(std::fabs(x)); }));
        break;
      case kAgalRsq:
        m.write(t, map(a, [](float x) { return 1.0f / std::sqrt(std::fabs(x)); }));
        break;
      case kAgalPow:
        m.write(t, map2(a, b, [](float x, float y) { return std::pow(std::fabs(x), y); }));
        break;
      case kAgalLog:
        m.write(t, map(a, [](float x) { return std::log2(std::fabs(x)); }));
        break;
      case kAgalExp:
        m.write(t, map(a, [](float x) { return std::exp2(x); }));
        break;
      case kAgalNrm: {
        const float l = std::sqrt(dot3(a, a));
        m.write(t, {a[0] / l, a[1] / l, a[2] / l, 0});
        break;
      }
      case kAgalSin:
        m.write(t, map(a, [](float x) { return std::sin(x); }));
        break;
      case kAgalCos:
        m.write(t, map(a, [](float x) { return std::cos(x); }));
        break;
      case kAgalCrs:
        m.write(t, {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0], 0});
        break;
      case kAgalDp3:
        m.write(t, splat(dot3(a, b)));
        break;
      case kAgalDp4:
        m.write(t, splat(dot4(a, b)));
        break;
      case kAgalAbs:
        m.write(t, map(a, [](float x) { return std::fabs(x); }));
        break;
      case kAgalNeg:
        m.write(t, map(a, [](float x) { return -x; }));
        break;
      case kAgalSat:
        m.write(t, map(a, [](float x) { return std::clamp(x, 0.0f, 1.0f); }));
        break;
      case kAgalM33:
      case kAgalM44:
      case kAgalM34: {
        // As rewritten: one dot product per row (dp3 with w read as z for m33, dp4 otherwise).
        Vec4 r{};
        const uint32_t rows = t.opcode == kAgalM44 ? 4 : 3;
        for (uint32_t row = 0; row < rows; row++) {
          const Vec4 mr = m.readRow(t.source2, row);
          r[row] = t.opcode == kAgalM33 ? dot3(a, mr) : dot4(a, mr);
        }
        m.write(t, r);
        break;
      }
      case kAgalKil:
        if (a[0] < 0) {
          result.discarded = true;
          return result;
        }
        break;
      case kAgalTex:
        m.write(t, m.sample(a));
        break;
      case kAgalSge:
        m.write(t, map2(a, b, [](float x, float y) { return x >= y ? 1.0f : 0.0f; }));
        break;
      case kAgalSlt:
        m.write(t, map2(a, b, [](float x, float y) { return x < y ? 1.0f : 0.0f; }));
        break;
      case kAgalSeq:
        m.write(t, map2(a, b, [](float x, float y) { return x == y ? 1.0f : 0.0f; }));
        break;
      case kAgalSne:
        m.write(t, map2(a, b, [](float x, float y) { return x != y ? 1.0f : 0.0f; }));
        break;
      default:
        result.ok = false;
        return result;
    }
  }
  result.colour = m.output;
  return result;
}

}  // namespace stage3d_testing
