// Writing 3D programs as GLSL: the template table (one row per opcode, a plain and a modern form), the
// names of the registers, the declarations in their fixed order, the statements and the epilogues.
#include "render/stage3d/glsl_translate.h"

#include <cassert>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "render/stage3d/agal_rewrite.h"
#include "render/stage3d/glsl_shader_builder.h"

namespace coreplayer {

namespace {

// Operand flags of a template row.
enum : uint8_t {
  kHasDestination = 0x01,
  kHasSource1 = 0x02,
  kHasSource2 = 0x04,
  kScalarSources = 0x08,
  kFullSources = 0x20,
};
enum : uint8_t { kReplaceable = 0x80, kNoTemplate = 0x40 };
// The arguments of the first three "%s": 0 destination, 1 source 1, 2 source 2, 3 result type.
constexpr uint16_t map(uint16_t a, uint16_t b = 0, uint16_t c = 0) {
  return uint16_t(a << 2 | b << 4 | c << 6);
}

struct Template {
  uint8_t flags;
  uint8_t special;
  uint16_t map;
  const char* plain;
  const char* modern;
};

constexpr uint16_t kTypeSrc1 = map(3, 1);
constexpr uint16_t kTypeSrc1Src2 = map(3, 1, 2);
constexpr uint16_t kTypeSrc2Src1 = map(3, 2, 1);
constexpr uint16_t kSrc1Src2 = map(1, 2);

#define ROW(flags, special, m, text) \
  { flags, special, m, text, text }
const Template kTemplates[kAgalOpcodeCount] = {
    ROW(0x03, 0, kTypeSrc1, "%s(%s)"),
    ROW(0x07, 0, kTypeSrc1Src2, "%s(%s + %s)"),
    ROW(0x07, 0, kTypeSrc1Src2, "%s(%s - %s)"),
    ROW(0x07, 0, kTypeSrc1Src2, "%s(%s * %s)"),
    ROW(0x07, 0, kTypeSrc1Src2, "%s(%s / %s)"),
    ROW(0x03, 0, kTypeSrc1, "%s(1.0)/%s"),
    ROW(0x07, 0, kTypeSrc1Src2, "%s(min(%s,%s))"),
    ROW(0x07, 0, kTypeSrc1Src2, "%s(max(%s,%s))"),
    ROW(0x03, 0, kTypeSrc1, "%s(fract(%s))"),
    ROW(0x03, 0, kTypeSrc1, "%s(sqrt(abs(%s)))"),
    ROW(0x03, 0, kTypeSrc1, "%s(inversesqrt(abs(%s)))"),
    ROW(0x07, 0, kTypeSrc1Src2, "%s(pow(abs(%s),%s))"),
    ROW(0x03, 0, kTypeSrc1, "%s(log2(abs(%s)))"),
    ROW(0x03, 0, kTypeSrc1, "%s(exp2(%s))"),
    ROW(0x03, kReplaceable, kTypeSrc1, "%s(normalize(%s))"),
    ROW(0x03, 0, kTypeSrc1, "%s(sin(%s))"),
    ROW(0x03, 0, kTypeSrc1, "%s(cos(%s))"),
    ROW(0x27, 0, kTypeSrc1Src2, "%s(cross(vec3(%s),vec3(%s)))"),
    ROW(0x27, 0, kTypeSrc1Src2, "%s(dot(vec3(%s),vec3(%s)))"),
    ROW(0x27, 0, kTypeSrc1Src2, "%s(dot(vec4(%s),vec4(%s)))"),
    ROW(0x03, 0, kTypeSrc1, "%s(abs(%s))"),
    ROW(0x03, 0, kTypeSrc1, "%s(%s * -1.0)"),
    ROW(0x03, 0, kTypeSrc1, "%s(clamp(%s,0.0,1.0))"),
    ROW(0, kNoTemplate, 0, ""),
    ROW(0, kNoTemplate, 0, ""),
    ROW(0, kNoTemplate, 0, ""),
    ROW(0x03, 0, kTypeSrc1, "%s(dFdx(%s))"),
    ROW(0x03, 0, kTypeSrc1, "%s(-yflip*dFdy(%s))"),
    ROW(0x0E, 0, kSrc1Src2, "if (float(%s)==float(%s)) {"),
    ROW(0x0E, 0, kSrc1Src2, "if (float(%s)!=float(%s)) {"),
    ROW(0x0E, 0, kSrc1Src2, "if (float(%s)>=float(%s)) {"),
    ROW(0x0E, 0, kSrc1Src2, "if (float(%s)<float(%s)) {"),
    ROW(0, 0, 0, "} else {"),
    ROW(0, 0, 0, "}"),
    ROW(0, kNoTemplate, 0, ""),
    ROW(0, kNoTemplate, 0, ""),
    ROW(0, kNoTemplate, 0, ""),
    ROW(0, kNoTemplate, 0, ""),
    {0x37, kReplaceable, kTypeSrc2Src1, "%s(texture2DLod(%s,vec2(%s)%s)", "%s(textureLod(%s,vec2(%s)%s)"},
    ROW(0x0A, kReplaceable, map(1), "if(float(%s)>=0.0) {\n"),
    {0x37, kReplaceable, kTypeSrc2Src1, "%s(texture2D(%s,vec2(%s)%s)", "%s(texture(%s,vec2(%s)%s)"},
    ROW(0x07, kReplaceable, kTypeSrc1Src2, "%s(greaterThanEqual(%s,%s))"),
    ROW(0x07, kReplaceable, kTypeSrc1Src2, "%s(lessThan(%s,%s))"),
    ROW(0x03, 0, kTypeSrc1, "%s(sign(%s))"),
    ROW(0x07, kReplaceable, kTypeSrc1Src2, "%s(equal(%s,%s))"),
    ROW(0x07, kReplaceable, kTypeSrc1Src2, "%s(notEqual(%s,%s))"),
    {0x37, kReplaceable, kTypeSrc2Src1, "%s(texture2DLod(%s,vec2(%s)%s)", "%s(textureLod(%s,vec2(%s)%s)"},
};
#undef ROW

const char kLetters[] = "xyzw";

int32_t componentCount(uint8_t mask) {
  int32_t n = 0;
  for (int32_t c = 0; c < 4; c++) n += (mask >> c) & 1;
  return n;
}

std::string format(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* f, ...) {
  char buffer[256];
  va_list args;
  va_start(args, f);
  std::vsnprintf(buffer, sizeof buffer, f, args);
  va_end(args);
  return buffer;
}

struct Writer {
  GlslShaderBuilder& builder;
  const AgalProgramSummary& summary;
  bool fragment;
  bool modern;
  int32_t dialect;
  GlslRendererFlags renderer;
  bool multipleOutputs;
  bool discardWorkaround;
  bool indirect;

  // The name of a register (for sources without their swizzle).
  std::string registerName(uint32_t type, uint32_t number, const AgalToken* token,
                           bool sourceOfSampler) const {
    switch (type) {
      case kAgalAttribute:
        return format("a%u", number);
      case kAgalConstant:
        if (!fragment && indirect) return format("vcarrr[%u]", number);
        return format("%cc%u", fragment ? 'f' : 'v', number);
      case kAgalTemporary:
        return format("t%u", number);
      case kAgalVarying:
        return format("v%u", number);
      case kAgalInstanceId:
        return "vec4(gl_InstanceID)";
      case kAgalInlineConstant: {
        const float* v = kAgalInlineConstants[number & 3];
        return format("vec4(%f,%f,%f,%f)", double(v[0]), double(v[1]), double(v[2]), double(v[3]));
      }
      case kAgalIntermediate:
        return format("intt%u", number);
      case kAgalInlineTemporary:
        return format("inltmp%u", number);
      case kAgalOutput:
        if (!fragment) return "outpos";
        if (discardWorkaround) return "outColor";
        if (multipleOutputs) return format(dialect == 3 ? "FragData[%u]" : "gl_FragData[%u]", number);
        return modern ? "FragColor" : "gl_FragColor";
      case kAgalDepthOutput:
        return "tmp_FragDepth";
      default:
        return format("r%u_%u", type, number);
    }
  }

  // The destination's name and the result type of the statement.
  void formatAgalDestination(const AgalToken& t, std::string& name, std::string& type) const {
    name = registerName(t.destType, t.destNumber, &t, false);
    if (t.destType == kAgalDepthOutput) {
      type = "float";
      return;
    }
    static const char* const kTypes[] = {"vec4", "float", "vec2", "vec3", "vec4"};
    type = kTypes[appendWriteMask(name, t.destMask)];
  }

  std::string formatAgalSource(const uint8_t* operand, uint8_t mask, bool scalar, const AgalToken& t) const {
    const AgalSource s = AgalSource::read(operand);
    if (s.type == kAgalSampler) {
      const AgalSampler sampler{readU64(operand)};
      const bool twoPlane = (sampler.readMode() == 2 || sampler.readMode() == 6) && (sampler.special() & 8);
      // The alpha plane of a two-plane sampler is the read of all four components (agal_rewrite.cpp).
      return format(twoPlane && t.destMask == 0x0F ? "w%u" : "s%u", sampler.number());
    }
    std::string name;
    if (s.indirect()) {
      AgalSource index;
      index.type = s.indexType;
      index.number = s.number;
      index.swizzle = uint8_t(s.indexSelect * 0x55);
      uint8_t bytes[8];
      index.write(bytes);
      name = format("vcarrr[int(%s)+%u]", formatAgalSource(bytes, 1, true, t).c_str(), s.offset);
    } else {
      name = registerName(s.type, s.number, &t, false);
    }
    if (scalar) return name + "." + kLetters[s.selector(0)];
    if (mask == 0x0F) {
      if (s.swizzle == kAgalIdentitySwizzle) return name;
      std::string out = name + ".";
      for (uint32_t c = 0; c < 4; c++) out += kLetters[s.selector(c)];
      return out;
    }
    std::string out = name + ".";
    for (uint32_t c = 0; c < 4; c++)
      if (mask & (1 << c)) out += kLetters[s.selector(c)];
    return out;
  }

  // Replaces the row's format where the instruction asks for another, and writes the extra text.
  void selectSpecialTemplate(const AgalToken& t, Template& row, std::string& extra) const {
    const AgalSampler sampler = t.sampler();
    const bool cube = sampler.dimension() == 1;
    switch (t.opcode) {
      case kAgalTex:
        if (sampler.bias() != 0) extra += format(",float(%f)", double(sampler.bias()) * 0.125);
        extra += ")";
        appendWriteMask(extra, t.destMask);
        if (cube)
          row.plain = row.modern = modern ? "%s(texture(%s,vec3(%s)%s)" : "%s(textureCube(%s,vec3(%s)%s)";
        break;
      case kAgalTed:
      case kAgalTld: {
        AgalSource w = t.src1();
        w.swizzle = uint8_t(w.selector(3) * 0x55);
        uint8_t bytes[8];
        w.write(bytes);
        extra += ",float(" + formatAgalSource(bytes, 1, true, t) + "))";
        appendWriteMask(extra, t.destMask);
        if (cube && t.opcode == kAgalTed)
          row.plain = row.modern =
              modern ? "%s(textureLod(%s,vec3(%s)%s)" : "%s(textureCubeLod(%s,vec3(%s)%s)";
        if (cube && t.opcode == kAgalTld) row.plain = row.modern = "%s(textureLod(%s,vec3(%s)%s)";
        break;
      }
      case kAgalKil:
        if (summary.version >= 2) row.plain = row.modern = "if(float(%s)<0.0) discard;\n";
        break;
      case kAgalSge:
      case kAgalSlt:
      case kAgalSeq:
      case kAgalSne:
        if (componentCount(t.destMask) == 1) {
          static const char* const kScalar[] = {"%s(%s>=%s)", "%s(%s<%s)", "", "%s(%s==%s)", "%s(%s!=%s)"};
          row.plain = row.modern = kScalar[t.opcode - kAgalSge];
        }
        break;
      case kAgalNrm:
        if (renderer.adreno) row.plain = row.modern = "%s(normalize((ht.xyz=%s)))";
        break;
      default:
        break;
    }
  }

  void emitAgalStatement(const AgalToken& t, uint32_t k, std::string& body) const {
    if (t.opcode >= kAgalOpcodeCount) return;
    Template row = kTemplates[t.opcode];
    if (row.special & kNoTemplate) return;
    const uint8_t flags = row.flags;
    std::string extra;
    if (row.special & kReplaceable) selectSpecialTemplate(t, row, extra);
    std::string args[4];  // destination, source 1, source 2, type
    if (flags & kHasDestination) formatAgalDestination(t, args[0], args[3]);
    const uint8_t mask = (flags & kFullSources) ? 0x0F : t.destMask;
    const bool scalar = (flags & kScalarSources) != 0;
    if (flags & kHasSource1) args[1] = formatAgalSource(t.source1, mask, scalar, t);
    if (flags & kHasSource2) args[2] = formatAgalSource(t.source2, mask, scalar, t);

    std::string line;
    const bool inlineTemporary = t.destType == kAgalInlineTemporary;
    if (inlineTemporary) {
      line = format("#define inltmp%u ", k);
    } else if (flags & kHasDestination) {
      line = args[0] + "=";
    }
    const char* f = modern ? row.modern : row.plain;
    int32_t placeholder = 0;
    for (const char* p = f; *p; p++) {
      if (p[0] == '%' && p[1] == 's') {
        line += placeholder < 3 ? args[(row.map >> (2 + 2 * placeholder)) & 3] : extra;
        placeholder++;
        p++;
      } else {
        line += *p;
      }
    }
    line += inlineTemporary ? "\n" : ";\n";
    body += line;
    if ((flags & kHasDestination) && t.destType == kAgalDepthOutput)
      body += dialect == 2 ? "gl_FragDepthEXT = clamp(tmp_FragDepth,0.0,1.0);\n"
                           : "gl_FragDepth = clamp(tmp_FragDepth,0.0,1.0);\n";
  }
};

}  // namespace

int32_t appendWriteMask(std::string& text, uint32_t mask) {
  if ((mask & 0x0F) == 0x0F) return 4;
  text += '.';
  int32_t count = 0;
  for (int32_t c = 0; c < 4; c++)
    if (mask & (1u << c)) {
      text += kLetters[c];
      count++;
    }
  return count;
}

GlslRendererFlags glslRendererFlags(const char* vendor, const char* renderer, bool fragment) {
  GlslRendererFlags f;
  auto is = [](const char* a, const char* b) { return a && std::strcmp(a, b) == 0; };
  const bool nvidia = is(vendor, "NVIDIA Corporation");
  f.tegra = nvidia && (is(renderer, "NVIDIA Tegra") || is(renderer, "NVIDIA Tegra 3"));
  f.tegraTwo = nvidia && is(renderer, "NVIDIA Tegra");
  f.adreno = fragment && renderer && (is(renderer, "Adreno (TM) 330") || is(renderer, "Adreno (TM) 320"));
  return f;
}

bool translateAgalToGlsl(GlslShaderBuilder& builder, int32_t shaderIndex, const uint8_t* bytes, size_t length,
                         AgalProgramSummary& summary, const char* vendor, const char* renderer,
                         bool twoPlaneAlpha, int32_t dialect) {
  const bool fragment = shaderIndex == 1;
  uint64_t flags = fragment ? 0x9 : 0x20009;
  if (twoPlaneAlpha) flags |= rewriteFlag(kRewriteTwoPlaneAlpha);
  std::vector<uint8_t> rewritten;
  if (!rewriteForTranslation(bytes, length, flags, rewritten, summary)) return false;
  // These flags give one pass that changes something and a second that finds nothing (the rewrite never
  // passes level 1): only intermediate 0 of the four declared below is ever used.
  for (int32_t i = 1; i < kAgalIntermediateCount; i++) assert(summary.intermediateMasks[i] == 0);

  GlslShaderBuilder::Shader& shader = builder.shader(shaderIndex);
  shader.state = GlslShaderBuilder::kTranslated;
  const bool modern = dialect == 3 && summary.version >= 2;
  const GlslRendererFlags rendererFlags = glslRendererFlags(vendor, renderer, fragment);
  const bool multipleOutputs =
      summary.version >= 2 && (summary.outputMasks[1] || summary.outputMasks[2] || summary.outputMasks[3]);
  const bool discardWorkaround = rendererFlags.tegraTwo && summary.killCount > 0;
  const bool indirect = !fragment && summary.indirect;
  builder.indirectConstants = indirect;
  builder.multipleOutputs = multipleOutputs;
  builder.adrenoWorkaround = rendererFlags.adreno;
  const char* p = (!fragment || rendererFlags.tegra) ? "highp " : "mediump ";

  std::string& d = shader.declarations;
  if (dialect == 3 && summary.version >= 2) d += "#version 300 es\n";
  // The extension directives come before every declaration: the GL driver refuses them in the middle of a
  // shader.
  if (summary.depthOutputMask && dialect == 2) d += "#extension GL_EXT_frag_depth : enable \n";
  if (dialect == 2) {
    if (summary.derivatives) d += "#extension GL_OES_standard_derivatives : enable \n";
    if (multipleOutputs) d += "#extension GL_EXT_draw_buffers : enable \n";
  }
  if (!fragment) {
    d += "uniform highp float yflip;\n";
    if (indirect) d += format("uniform %svec4 vcarrr[%d];\n", p, 250);
  } else {
    if (summary.derivatives) d += "uniform highp float yflip;\n";
    if (modern) {
      if (multipleOutputs) {
        int32_t highest = 0;
        for (int32_t i = 0; i < 4; i++)
          if (summary.outputMasks[i]) highest = i;
        d += format("out %svec4 FragData[%d];\n", p, highest + 1);
      } else {
        d += format("out %svec4 FragColor;\n", p);
      }
    }
  }
  if (!indirect) {
    const int32_t count = fragment ? 200 : 250;
    for (int32_t i = 0; i < count; i++)
      if (summary.constantMasks[i]) d += format("uniform %svec4 %cc%d;\n", "highp ", fragment ? 'f' : 'v', i);
  }
  for (int32_t i = 0; i < 4; i++)
    if (summary.intermediateMasks[i]) d += format("%svec4 intt%d;\n", p, i);
  for (int32_t i = 0; i < 26; i++)
    if (summary.temporaryMasks[i]) d += format("%svec4 t%d;\n", p, i);
  if (rendererFlags.adreno) d += "highp vec4 ht;\n";
  for (int32_t i = 0; i < 10; i++) {
    if (!summary.varyingMasks[i]) continue;
    if (modern) {
      d += format(fragment ? "in %svec4 v%d;\n" : "out %svec4 v%d;\n", p, i);
    } else {
      d += format("varying %svec4 v%d;\n", "highp ", i);
    }
  }
  int32_t packed = 0;
  for (int32_t i = 0; i < 16; i++) {
    if (!summary.attributeMasks[i]) continue;
    // The modern form's layout location is the packed binding, as the vertex streams are packed: the
    // qualifier overrides the binding made before linking.
    if (modern) {
      d += format("layout(location=%d) in %svec4 a%d;\n", packed, p, i);
    } else {
      d += format("attribute %svec4 a%d;\n", p, i);
    }
    builder.addAttributeBinding(packed, format("a%d", i).c_str());
    packed++;
  }
  auto declareSamplers = [&](const uint64_t* words, int32_t count, bool fragmentList) {
    int32_t unit = 0;
    for (int32_t i = 0; i < count; i++, unit++) {
      const AgalSampler sampler{words[i]};
      if (sampler.type() != kAgalSampler) continue;
      static const char* const kKinds[] = {"2D", "Cube", "3D", "2D"};
      const char* kind = kKinds[sampler.dimension() & 3];
      d += format("uniform sampler%s s%d;\n", kind, i);
      builder.addSamplerBinding(unit, format("s%d", i).c_str(), fragmentList);
      if ((sampler.readMode() == 2 || sampler.readMode() == 6) && (sampler.special() & 8)) {
        d += format("uniform sampler%s w%d;\n", kind, i);
        builder.addSamplerBinding(++unit, format("w%d", i).c_str(), fragmentList);
      }
    }
  };
  declareSamplers(summary.fragmentSamplers, 16, true);
  declareSamplers(summary.vertexSamplers, 4, false);
  if (!fragment) d += format("%svec4 outpos;\n", p);
  if (summary.depthOutputMask) d += "highp float tmp_FragDepth;\n";
  if (discardWorkaround) {
    d += format("%svec4 outColor = vec4(1.0, 1.0, 1.0, 1.0);\n", p);
    d += "bool dodiscard=false;\n";
    d += format("%sfloat dummy;\n", p);
  }

  Writer w{builder,       summary,         fragment,          modern,  dialect,
           rendererFlags, multipleOutputs, discardWorkaround, indirect};
  const size_t tokens = agalTokenCount(length);
  for (size_t k = 0; k < tokens; k++)
    w.emitAgalStatement(AgalToken::read(bytes + kAgalHeaderSize + k * kAgalTokenSize), uint32_t(k),
                        shader.body);

  if (!fragment) {
    shader.body += "gl_Position = vec4(outpos.x, yflip*outpos.y, outpos.z*2.0 - outpos.w, outpos.w);\n";
  } else if (summary.version < 2 && summary.killCount >= 1) {
    // Every program below version 2 opened a block at each kil (version 0 as well as 1), so each is closed.
    for (uint32_t i = 0; i < summary.killCount; i++)
      shader.body += discardWorkaround ? "} else { dodiscard=true;}\n" : "} else { discard;}\n";
    if (discardWorkaround) {
      shader.body += "dummy = outColor.r / 100.0 + outColor.b;\n";
      shader.body +=
          "if (dodiscard && ((outColor.r + outColor.b * 100.0) / 100.0 - dummy) < 0.1) { discard; }\n";
      shader.body += "gl_FragColor=outColor;\n";
    }
  }
  return true;
}

}  // namespace coreplayer
