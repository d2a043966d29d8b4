// Every program pair of the table, written as GLSL in both dialects, compiles and links on the software GL
// driver, and each shader passes the reference GLSL checker for its stage and version.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "render/stage3d/agal_summary.h"
#include "render/stage3d/glsl_shader_builder.h"
#include "tests/render/stage3d/support/agal_assembler.h"
#include "tests/render/stage3d/support/gl_world.h"
#include "tests/render/stage3d/support/program_table.h"

namespace stage3d_testing {
namespace {

using namespace coreplayer;

// The full source of one shader as the builder hands it to the driver.
std::string sourceOf(GlslShaderBuilder& b, int32_t index) {
  const GlslShaderBuilder::Shader& s = b.shader(index);
  return s.declarations + "void main() {\n" + s.body + "}";
}

// glslangValidator's verdict on a shader (empty when it accepts it, else its output).
std::string checkerVerdict(const std::string& source, bool fragment, const std::string& scratch) {
  const std::string path = scratch + (fragment ? "/shader.frag" : "/shader.vert");
  std::ofstream(path) << source;
  const std::string command = "glslangValidator " + path + " 2>&1";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return "glslangValidator did not start";
  std::string output;
  char buffer[512];
  while (size_t n = fread(buffer, 1, sizeof buffer, p)) output.append(buffer, n);
  return pclose(p) == 0 ? "" : output;
}

class GlslCompiles : public GlWorld {
 protected:
  // Validates and summarises both programs (or only summarises those that no validation admits) and writes
  // them into the builder.
  static bool translatePair(GlslShaderBuilder& b, const ProgramPair& c, int32_t dialect) {
    const Bytes vertex = assembleText(false, c.version, c.vertex);
    const Bytes fragment = assembleText(true, c.version, c.fragment);
    if (vertex.empty() || fragment.empty()) return false;
    AgalProgramPair pair{};
    if (c.validated) {
      AgalErrorReport report;
      report.context = nullptr;
      if (!validateProgramPair(pair, fragment.data(), fragment.size(), vertex.data(), vertex.size(), 5,
                               report)) {
        ADD_FAILURE() << "the pair does not validate";
        return false;
      }
    } else {
      pair.vertex = summaryOf(vertex);
      pair.fragment = summaryOf(fragment);
    }
    return b.translateAgal(0, vertex.data(), vertex.size(), &pair.vertex, nullptr, nullptr, false, dialect) &&
           b.translateAgal(1, fragment.data(), fragment.size(), &pair.fragment, nullptr, nullptr, false,
                           dialect);
  }
};

TEST_F(GlslCompiles, EveryPairCompilesLinksAndPassesTheChecker) {
  const bool haveChecker = std::system("glslangValidator --version > /dev/null 2>&1") == 0;
  char scratch[] = "/tmp/glsl_compile_XXXXXX";
  ASSERT_NE(mkdtemp(scratch), nullptr);
  for (int32_t dialect : {2, 3}) {
    ASSERT_TRUE(use(dialect)) << "a context of API " << dialect;
    for (const ProgramPair& c : programTable()) {
      SCOPED_TRACE(std::string(c.name) + ", dialect " + std::to_string(dialect));
      GlslShaderBuilder b;
      ASSERT_TRUE(translatePair(b, c, dialect));
      const std::string vertexSource = sourceOf(b, 0), fragmentSource = sourceOf(b, 1);
      std::unique_ptr<GlShaderProgram> program = b.buildGlProgram();
      EXPECT_NE(program, nullptr) << vertexSource << "\n----\n" << fragmentSource;
      if (program) EXPECT_NE(program->program(), 0u);
      if (!haveChecker) continue;
      EXPECT_EQ(checkerVerdict(vertexSource, false, scratch), "") << vertexSource;
      EXPECT_EQ(checkerVerdict(fragmentSource, true, scratch), "") << fragmentSource;
    }
  }
  std::system((std::string("rm -rf ") + scratch).c_str());
  if (!haveChecker) GTEST_SKIP() << "glslangValidator is not installed (glslang-tools)";
}

}  // namespace
}  // namespace stage3d_testing
