#include "render/stage3d/glsl_translate.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "render/stage3d/glsl_shader_builder.h"
#include "tests/render/stage3d/support/agal_assembler.h"

namespace stage3d_testing {
namespace {

using namespace coreplayer;

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  std::string line;
  while (std::getline(s, line)) out.push_back(line);
  return out;
}

bool hasLine(const std::string& text, const std::string& line) {
  for (const std::string& l : linesOf(text))
    if (l == line) return true;
  return false;
}

struct Translated {
  GlslShaderBuilder builder;
  std::string declarations, body;
};

// Translates one program into a fresh builder.
void translate(Translated& out, const Bytes& program, int32_t dialect = 2, const char* vendor = nullptr,
               const char* renderer = nullptr, bool twoPlaneAlpha = false) {
  ASSERT_FALSE(program.empty());
  AgalProgramSummary s = summaryOf(program);
  const int32_t index = program[6] == 1 ? 1 : 0;
  ASSERT_TRUE(translateAgalToGlsl(out.builder, index, program.data(), program.size(), s, vendor, renderer,
                                  twoPlaneAlpha, dialect));
  out.declarations = out.builder.shader(index).declarations;
  out.body = out.builder.shader(index).body;
}

TEST(GlslText, StatementsOfTheTemplates) {
  struct Case {
    const char* program;
    bool fragment;
    const char* line;
  } cases[] = {
      {"mov ft0.xy, fc1.zwxy\nmov oc, ft0.xyxy", true, "t0.xy=vec2(fc1.zw);"},
      {"tex ft1, v0, fs0\nmov oc, ft1", true, "t1=vec4(texture2D(s0,vec2(v0)));"},
      {"mov ft1, fc0\ntex ft1.xyz, v0, fs0\nmov oc, ft1", true, "t1.xyz=vec3(texture2D(s0,vec2(v0)).xyz);"},
      {"tex ft1, v0, fs0 <bias=-8>\nmov oc, ft1", true, "t1=vec4(texture2D(s0,vec2(v0),float(-1.000000)));"},
      {"tex ft1, v0, fs2 <dim=1>\nmov oc, ft1", true, "t1=vec4(textureCube(s2,vec3(v0)));"},
      {"sge ft0.x, v0.y, fc0.z\nmov oc, ft0.xxxx", true, "t0.x=float(v0.y>=fc0.z);"},
      {"slt ft0, v0, fc0\nmov oc, ft0", true, "t0=vec4(lessThan(v0,fc0));"},
      {"rcp ft0.x, v0.y\nmov oc, ft0.xxxx", true, "t0.x=float(1.0)/v0.y;"},
      {"dp3 ft0.x, v0, fc0.zyxw\nmov oc, ft0.xxxx", true, "t0.x=float(dot(vec3(v0),vec3(fc0.zyxw)));"},
      {"m44 op, va0, vc0", false, "intt0.y=float(dot(vec4(a0),vec4(vc1)));"},
      {"m44 op, va0, vc0", false, "outpos=vec4(intt0);"},
      {"mov op, vc[va1.y+3]", false, "outpos=vec4(vcarrr[int(a1.y)+3]);"},
      {"neg vt0, va0\nmov op, vt0", false, "t0=vec4(a0 * -1.0);"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    Translated t;
    translate(t, assembleText(c.fragment, 1, c.program));
    EXPECT_TRUE(hasLine(t.body, c.line)) << t.body;
  }
}

TEST(GlslText, TwoKilInVersion1CloseTwoBlocks) {
  Translated t;
  translate(t, assembleText(true, 1, "kil v0.x\nkil v0.y\nmov oc, v0"));
  std::vector<std::string> lines = linesOf(t.body);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "} else { discard;}");
  EXPECT_EQ(lines[lines.size() - 1], "} else { discard;}");
  EXPECT_TRUE(hasLine(t.body, "if(float(v0.x)>=0.0) {"));
  Translated v2;
  translate(v2, assembleText(true, 2, "kil v0.x\nmov oc, v0"));
  EXPECT_TRUE(hasLine(v2.body, "if(float(v0.x)<0.0) discard;"));
  EXPECT_EQ(v2.body.find("} else { discard;}"), std::string::npos);
}

TEST(GlslText, IndirectAddressingDeclaresOnlyTheArray) {
  Translated t;
  translate(t, assembleText(false, 1, "add vt0, va0, vc3\nmov op, vc[va1.x+4]\nmov v0, vt0"));
  EXPECT_TRUE(hasLine(t.declarations, "uniform highp vec4 vcarrr[250];"));
  EXPECT_EQ(t.declarations.find("uniform highp vec4 vc3;"), std::string::npos) << t.declarations;
  EXPECT_TRUE(hasLine(t.body, "t0=vec4(a0 + vcarrr[3]);")) << t.body;
  EXPECT_TRUE(t.builder.indirectConstants);
}

TEST(GlslText, AttributesAreDeclaredAndBoundPacked) {
  for (int32_t dialect : {2, 3}) {
    SCOPED_TRACE(dialect);
    Translated t;
    translate(t, assembleText(false, 2, "mov op, va3"), dialect);
    EXPECT_TRUE(hasLine(t.declarations,
                        dialect == 2 ? "attribute highp vec4 a3;" : "layout(location=0) in highp vec4 a3;"))
        << t.declarations;
    ASSERT_EQ(t.builder.attributeBindings().size(), 1u);
    EXPECT_EQ(t.builder.attributeBindings()[0].value, 0);
    EXPECT_STREQ(t.builder.attributeBindings()[0].name, "a3");
  }
}

TEST(GlslText, VertexEpilogueAndDeclarationOrder) {
  Translated t;
  translate(t, assembleText(false, 1, "mov vt0, va0\nmov op, vt0\nmov v1, va1"));
  EXPECT_EQ(linesOf(t.body).back(),
            "gl_Position = vec4(outpos.x, yflip*outpos.y, outpos.z*2.0 - outpos.w, outpos.w);");
  EXPECT_EQ(t.declarations,
            "uniform highp float yflip;\n"
            "highp vec4 t0;\n"
            "varying highp vec4 v1;\n"
            "attribute highp vec4 a0;\n"
            "attribute highp vec4 a1;\n"
            "highp vec4 outpos;\n");
}

TEST(GlslText, ModernFragmentDeclarations) {
  Translated t;
  translate(
      t,
      assembleText(true, 2, "tex ft0, v0, fs1\nddx ft1, v0\nadd ft0, ft0, ft1\nmov oc0, ft0\nmov oc1, fc2"),
      3);
  EXPECT_EQ(t.declarations,
            "#version 300 es\n"
            "uniform highp float yflip;\n"
            "out mediump vec4 FragData[2];\n"
            "uniform highp vec4 fc2;\n"
            "mediump vec4 t0;\n"
            "mediump vec4 t1;\n"
            "in mediump vec4 v0;\n"
            "uniform sampler2D s1;\n");
  EXPECT_TRUE(hasLine(t.body, "FragData[1]=vec4(fc2);")) << t.body;
  EXPECT_TRUE(hasLine(t.body, "t0=vec4(texture(s1,vec2(v0)));")) << t.body;
  ASSERT_EQ(t.builder.samplerBindings(true).size(), 1u);
  EXPECT_EQ(t.builder.samplerBindings(true)[0].value, 1) << "units advance per sampler number";
}

TEST(GlslText, RendererWorkaroundsTakeTheirExactStrings) {
  struct Case {
    const char* vendor;
    const char* renderer;
    bool fragment;
    bool tegra, tegraTwo, adreno;
  } cases[] = {
      {"NVIDIA Corporation", "NVIDIA Tegra", true, true, true, false},
      {"NVIDIA Corporation", "NVIDIA Tegra 3", true, true, false, false},
      {"NVIDIA Corporation", "NVIDIA Tegra 4", true, false, false, false},
      {"NVIDIA Corporation ", "NVIDIA Tegra", true, false, false, false},
      {"NVIDIA", "NVIDIA Tegra", true, false, false, false},
      {"Qualcomm", "Adreno (TM) 330", true, false, false, true},
      {"Qualcomm", "Adreno (TM) 320", true, false, false, true},
      {"Qualcomm", "Adreno (TM) 320", false, false, false, false},
      {"Qualcomm", "Adreno (TM) 305", true, false, false, false},
      {nullptr, nullptr, true, false, false, false},
      {"Mesa", "llvmpipe (LLVM 15.0.6, 256 bits)", true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.vendor ? c.vendor : "(none)") + " / " + (c.renderer ? c.renderer : "(none)"));
    GlslRendererFlags f = glslRendererFlags(c.vendor, c.renderer, c.fragment);
    EXPECT_EQ(f.tegra, c.tegra);
    EXPECT_EQ(f.tegraTwo, c.tegraTwo);
    EXPECT_EQ(f.adreno, c.adreno);
  }
  // Their effects: high precision, the discard workaround, the adreno normalise.
  Translated tegra;
  translate(tegra, assembleText(true, 1, "kil v0.x\nmov oc, v0"), 2, "NVIDIA Corporation", "NVIDIA Tegra");
  EXPECT_TRUE(hasLine(tegra.declarations, "bool dodiscard=false;"));
  EXPECT_TRUE(hasLine(tegra.body, "outColor=vec4(v0);"));
  EXPECT_TRUE(hasLine(tegra.body, "gl_FragColor=outColor;"));
  Translated adreno;
  translate(adreno, assembleText(true, 1, "nrm ft0.xyz, v0\nmov oc, v0"), 2, "Qualcomm", "Adreno (TM) 330");
  EXPECT_TRUE(hasLine(adreno.declarations, "highp vec4 ht;"));
  EXPECT_TRUE(hasLine(adreno.body, "t0.xyz=vec3(normalize((ht.xyz=v0.xyz)));")) << adreno.body;
}

// The destination suffix and the count that picks the declared type; text already in the string stays.
TEST(GlslText, WriteMaskSuffixAndComponentCount) {
  const struct {
    uint32_t mask;
    const char* suffix;
    int32_t count;
  } cases[] = {{15, "", 4}, {1, ".x", 1}, {10, ".yw", 2}, {7, ".xyz", 3}, {8, ".w", 1}, {0, ".", 0}};
  for (const auto& c : cases) {
    std::string text = "t3";
    EXPECT_EQ(appendWriteMask(text, c.mask), c.count) << c.mask;
    EXPECT_EQ(text, std::string("t3") + c.suffix) << c.mask;
  }
}

// Builders are reset and refilled for every program: a reset empties both shaders to mode 0 but keeps their
// storage, and leaves the bindings alone.
TEST(GlslText, ResetEmptiesTheShadersAndKeepsTheirStorage) {
  GlslShaderBuilder b;
  const std::string text(300, ' ');
  for (int32_t i = 0; i < 2; i++) {
    b.appendDeclarations(i, text.c_str());
    b.appendBody(i, text.c_str());
  }
  b.addAttributeBinding(0, "a0");
  const size_t capacity = b.shader(1).body.capacity();
  const char* storage = b.shader(1).body.data();
  b.resetShaders();
  for (int32_t i = 0; i < 2; i++) {
    EXPECT_TRUE(b.shader(i).declarations.empty());
    EXPECT_TRUE(b.shader(i).body.empty());
    EXPECT_EQ(b.shader(i).state, GlslShaderBuilder::kEmpty);
  }
  EXPECT_EQ(b.attributeBindings().size(), 1u);
  b.appendBody(1, text.c_str());
  EXPECT_EQ(b.shader(1).body.capacity(), capacity);
  EXPECT_EQ(b.shader(1).body.data(), storage) << "the next appends reuse the storage";
  EXPECT_EQ(b.shader(1).state, GlslShaderBuilder::kText);
}

}  // namespace
}  // namespace stage3d_testing
