// DisplayObject's two hit tests: each one call of the private native _hitTest, whose arguments a recorder
// in the movie takes in its place in the object's method table; and, over the real native, an object
// without a display node hits nothing.
#include "tests/scripts/platform/display_world.h"

namespace scripts_platform::testing {
namespace {

class DisplayObjectTest : public DisplayWorld {
 protected:
  // A library shape (a display object without a node), made without its leaf constructor.
  Atom shape() { return make(ids::kClass_Shape); }
  // From now on _hitTest of the shape class's instances is probe.HitRecorder.record.
  void recordHitTests() {
    korvex::ClassClosure* recorder = movieClass("probe.HitRecorder");
    korvex::MethodEnv* record =
        recorder->vtable()->method(platformtest_movie_ids::kDisp_HitRecorder_static_record);
    libraryClass(ids::kClass_Shape)->ivtable()->setMethod(ids::kDisp_DisplayObject_private__hitTest, record);
  }
  // The arguments the recorder was last given, as text.
  std::vector<std::string> recorded() {
    Atom args = get(movieClass("probe.HitRecorder")->toAtom(), "args");
    std::vector<std::string> out;
    for (int32_t i = 0; i < 5; i++) out.push_back(text(get(args, std::to_string(i).c_str())));
    return out;
  }
};

TEST_F(DisplayObjectTest, BothTestsPassTheirArgumentsToTheOneNativeAndReturnItsAnswer) {
  run([&] {
    Atom s = shape(), other = shape();
    keep[2] = object(s);
    keep[3] = object(other);
    recordHitTests();
    struct Case {
      const char* member;
      std::initializer_list<Atom> args;
      std::vector<std::string> passed;
    };
    const Case cases[] = {
        {"hitTestPoint", {num(1.5), num(-2)}, {"true", "1.5", "-2", "false", "null"}},
        {"hitTestPoint", {num(3), num(4), korvex::kTrueAtom}, {"true", "3", "4", "true", "null"}},
        {"hitTestObject", {other}, {"false", "0", "0", "false", "[object Shape]"}},
        {"hitTestObject", {korvex::kNullObjectAtom}, {"false", "0", "0", "false", "null"}},
    };
    for (const Case& c : cases) {
      set(movieClass("probe.HitRecorder")->toAtom(), "args", korvex::kNullObjectAtom);
      EXPECT_EQ(call(s, c.member, c.args), korvex::kTrueAtom) << c.member;
      EXPECT_EQ(recorded(), c.passed) << c.member;
    }
  });
}

TEST_F(DisplayObjectTest, AnObjectWithoutANodeHitsNothing) {
  run([&] {
    Atom s = shape(), other = shape();
    keep[2] = object(s);
    keep[3] = object(other);
    EXPECT_EQ(call(s, "hitTestPoint", {num(0), num(0), korvex::kTrueAtom}), korvex::kFalseAtom);
    EXPECT_EQ(call(s, "hitTestPoint", {num(0), num(0)}), korvex::kFalseAtom);
    EXPECT_EQ(call(s, "hitTestObject", {other}), korvex::kFalseAtom);
  });
}

}  // namespace
}  // namespace scripts_platform::testing
