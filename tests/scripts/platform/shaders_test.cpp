// The script half of the shader classes: the constructors of Shader, ShaderData and ShaderJob, and the
// write-only byteCode, whose every assignment makes the shader a new ShaderData.
#include <cmath>

#include "tests/scripts/platform/ui_world.h"

namespace scripts_platform::testing {
namespace {

class ShadersTest : public UiWorld {};

constexpr const char* kShader = "vexil.display::Shader";
constexpr const char* kData = "vexil.display::ShaderData";
constexpr const char* kJob = "vexil.display::ShaderJob";

TEST_F(ShadersTest, AShaderMadeOfBytesHasANewShaderDataOfThem) {
  run([&] {
    Atom empty = make(kShader);
    EXPECT_EQ(get(empty, "data"), korvex::kNullObjectAtom) << "byteCode is not assigned";
    EXPECT_EQ(fakes::shaderByteCodes(), 0);

    Atom bytes = byteArray();
    keep[2] = object(bytes);
    Atom shader = make(kShader, {bytes});
    keep[3] = object(shader);
    Atom data = get(shader, "data");
    keep[4] = object(data);
    EXPECT_TRUE(isExactly(data, kData));
    EXPECT_EQ(fakes::shaderByteCodes(), 1);
    set(shader, "byteCode", bytes);
    Atom again = get(shader, "data");
    EXPECT_TRUE(isExactly(again, kData));
    EXPECT_NE(again, data);
    EXPECT_EQ(fakes::shaderByteCodes(), 2);
  });
}

TEST_F(ShadersTest, NullByteCodeIsRefusedAndTheDataStays) {
  run([&] {
    Atom shader = make(kShader, {byteArray()});
    keep[2] = object(shader);
    Atom data = get(shader, "data");
    EXPECT_EQ(errorOf([&] { set(shader, "byteCode", korvex::kNullObjectAtom); }), 2007);
    EXPECT_EQ(get(shader, "data"), data);
    EXPECT_EQ(errorOf([&] { make(kData, {korvex::kNullObjectAtom}); }), 2007);
    // The property has no getter.
    EXPECT_EQ(errorOf([&] { get(shader, "byteCode"); }), 1077);
  });
}

TEST_F(ShadersTest, AJobAssignsAShaderATrueTargetAndAlwaysItsSize) {
  run([&] {
    Atom shader = make(kShader, {byteArray()});
    keep[2] = object(shader);
    fakes::clearAssignments();
    Atom plain = make(kJob, {korvex::kNullObjectAtom, korvex::kNullObjectAtom, integer(0), integer(0)});
    EXPECT_EQ(fakes::assignments(), (std::vector<std::string>{"width", "height"}));
    EXPECT_EQ(get(plain, "shader"), korvex::kNullObjectAtom);
    EXPECT_EQ(text(get(plain, "width")), "0");

    Atom target = make("Object");
    keep[3] = object(target);
    fakes::clearAssignments();
    Atom job = make(kJob, {shader, target, integer(3), integer(4)});
    EXPECT_EQ(fakes::assignments(), (std::vector<std::string>{"shader", "target", "width", "height"}));
    EXPECT_EQ(get(job, "shader"), shader);
    EXPECT_EQ(get(job, "target"), target);
    EXPECT_EQ(text(get(job, "width")) + "x" + text(get(job, "height")), "3x4");

    // A target that converts to false is left out; any other is assigned.
    struct Case {
      Atom target;
      bool assigned;
    };
    const Case cases[] = {{integer(0), false},
                          {str(""), false},
                          {num(std::nan("")), false},
                          {korvex::kFalseAtom, false},
                          {korvex::kUndefinedAtom, false},
                          {integer(7), true},
                          {str("bitmap"), true},
                          {korvex::kTrueAtom, true}};
    for (const Case& c : cases) {
      fakes::clearAssignments();
      Atom made = make(kJob, {korvex::kNullObjectAtom, c.target});
      const std::vector<std::string>& log = fakes::assignments();
      EXPECT_EQ(log.size() == 3 && log[0] == "target", c.assigned) << text(c.target);
      if (c.assigned) {
        EXPECT_EQ(text(get(made, "target")), text(c.target));
      }
    }
  });
}

}  // namespace
}  // namespace scripts_platform::testing
