// Error, its native subclasses and the vexil.errors classes as scripts see them: construction (message as
// given, id through ToInt32, the name of the class's prototype), errorID, getStackTrace without a
// debugger, getErrorMessage and throwError with its placeholders, and the error classes the class table
// makes on first use (as the VM's and the streams' throws do).
#include <string>

#include "tests/scripts/core/builtin_world.h"
#include "vm/exec/class_table.h"

namespace scripts_core::testing {
namespace {

class ErrorTest : public BuiltinWorld {
 protected:
  Atom make(Atom classValue, std::initializer_list<Atom> args) {
    Atom e = construct(classValue, args);
    keep[2] = object(e);
    return e;
  }
  Atom errorsClass(const char* name) { return global(name, packageNs("vexil.errors")); }
};

// A native subclass shares Error's native part, so its instances hold Error's slots: the collector traces
// them in every subclass's instances, and what they refer to lives as long as the error.
TEST_F(ErrorTest, ASubclasssInstanceKeepsWhatErrorsSlotsHoldAcrossCollections) {
  Atom list = construct(global("Array"));
  keep[3] = object(list);
  constexpr uint32_t kCount = 200;
  for (uint32_t i = 0; i < kCount; i++) {
    std::string message = "message " + std::to_string(i);
    Atom e = construct(global(i % 2 ? "TypeError" : "RangeError"), {str(message.c_str())});
    object(list)->setUintProperty(i, e);
  }
  gc->collect();
  gc->collect();
  for (uint32_t i = 0; i < kCount; i++) {
    Atom e = object(list)->getUintProperty(i);
    EXPECT_EQ(text(get(e, "message")), "message " + std::to_string(i));
  }
}

TEST_F(ErrorTest, ConstructorKeepsTheMessageAsGivenAndTheIdAsAnInt) {
  Atom error = global("Error");
  struct Case {
    Atom message;
    Atom id;
    const char* messageText;
    int32_t errorID;
  } cases[] = {
      {str("x"), integer(5), "x", 5},
      {integer(42), num(7.9), "42", 7},
      {str("big"), num(4294967297.0), "big", 1},
      {str("text id"), str("12"), "text id", 12},
      {korvex::kNullObjectAtom, korvex::kUndefinedAtom, "null", 0},
  };
  for (const Case& c : cases) {
    Atom e = make(error, {c.message, c.id});
    EXPECT_EQ(text(get(e, "message")), c.messageText);
    EXPECT_EQ(number(get(e, "errorID")), c.errorID);
    EXPECT_EQ(text(get(e, "name")), "Error");
  }
  // The message is stored unchanged, of any type.
  EXPECT_EQ(get(make(error, {integer(42)}), "message"), integer(42));
  Atom plain = make(error, {});
  EXPECT_EQ(text(get(plain, "message")), "");
  EXPECT_EQ(number(get(plain, "errorID")), 0);
  // Calling the class constructs.
  Atom called = apply(error, korvex::kNullObjectAtom, {str("called"), integer(3)});
  keep[3] = object(called);
  EXPECT_EQ(number(get(called, "errorID")), 3);
  EXPECT_EQ(number(get(error, "length")), 1);
}

TEST_F(ErrorTest, NativeSubclassesTakeTheirOwnNamePackageClassesKeepError) {
  const char* natives[] = {"DefinitionError", "EvalError",          "RangeError",   "ReferenceError",
                           "SecurityError",   "SyntaxError",        "TypeError",    "URIError",
                           "VerifyError",     "UninitializedError", "ArgumentError"};
  for (const char* name : natives) {
    Atom cls = global(name);
    Atom e = make(cls, {str("bad"), integer(9)});
    EXPECT_EQ(text(get(e, "name")), name);
    EXPECT_EQ(text(get(e, "message")), "bad");
    EXPECT_EQ(number(get(e, "errorID")), 9);
    EXPECT_TRUE(this->cls(ids::kClass_Error)->isType(e)) << name;
    EXPECT_EQ(number(get(cls, "length")), 1) << name;
  }
  EXPECT_EQ(number(get(make(global("TypeError"), {str("bad")}), "errorID")), 0);

  for (const char* name : {"IOError", "EOFError", "MemoryError", "IllegalOperationError"}) {
    Atom e = make(errorsClass(name), {str("disk"), integer(2)});
    EXPECT_EQ(text(get(e, "name")), "Error") << name;
    EXPECT_EQ(text(get(e, "message")), "disk");
    EXPECT_EQ(number(get(e, "errorID")), 2);
  }
  // The typed parameters convert: String(undefined) is null, so the message is null.
  Atom e = make(errorsClass("IOError"), {korvex::kUndefinedAtom, str("4")});
  EXPECT_EQ(get(e, "message"), korvex::kNullObjectAtom);
  EXPECT_EQ(number(get(e, "errorID")), 4);
  EXPECT_TRUE(cls(ids::kClass_IOError)->isType(make(errorsClass("EOFError"), {})));
}

TEST_F(ErrorTest, ToStringFormsAndThePrototypesProperties) {
  struct Case {
    const char* cls;
    const char* package;
    std::vector<Atom> args;
    const char* expected;
  } cases[] = {
      {"Error", nullptr, {str("x"), integer(5)}, "Error: x"},
      {"Error", nullptr, {}, "Error"},
      {"Error", nullptr, {integer(0)}, "Error: 0"},
      {"TypeError", nullptr, {str("bad")}, "TypeError: bad"},
      {"ArgumentError", nullptr, {}, "ArgumentError"},
      {"IOError", "vexil.errors", {str("disk")}, "Error: disk"},
  };
  for (const Case& c : cases) {
    Atom cls = c.package ? global(c.cls, packageNs(c.package)) : global(c.cls);
    std::vector<Atom> argv{cls};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Atom e = object(cls)->construct(int32_t(c.args.size()), argv.data());
    keep[2] = object(e);
    EXPECT_EQ(text(e), c.expected);
  }
  // A changed name or message shows; toString on a value that is not an Error is TypeError 1034.
  Atom e = make(global("Error"), {str("m")});
  set(e, "name", str("Custom"));
  EXPECT_EQ(text(e), "Custom: m");
  Atom toString = get(get(global("Error"), "prototype"), "toString");
  keep[3] = object(toString);
  EXPECT_EQ(errorOf([&] { apply(toString, str("not an error")); }), 1034);

  Atom proto = get(global("Error"), "prototype");
  EXPECT_EQ(text(get(proto, "name")), "Error");
  EXPECT_EQ(text(get(proto, "message")), "Error");
  EXPECT_EQ(text(get(get(global("RangeError"), "prototype"), "name")), "RangeError");
  EXPECT_EQ(text(get(get(errorsClass("EOFError"), "prototype"), "name")), "EOFError");
  // The prototype is itself an Error, so name and message are its slots; toString is hidden.
  korvex::Namespace* as3 = this->as3();
  EXPECT_EQ(call(proto, "propertyIsEnumerable", {str("toString")}, as3), korvex::kFalseAtom);
  EXPECT_EQ(call(proto, "hasOwnProperty", {str("toString")}, as3), korvex::kTrueAtom);
}

TEST_F(ErrorTest, StackTraceStartsWithTheErrorsText) {
  // The test core runs content that captures traces without a debugger: the text, a newline, the frames.
  Atom e = make(global("Error"), {str("x")});
  ASSERT_TRUE(toplevel->stackTracesWithoutDebugger());
  EXPECT_EQ(text(call(e, "getStackTrace")).rfind("Error: x\n", 0), 0u);
}

TEST_F(ErrorTest, GetErrorMessageIsTheIdWithoutDebugger) {
  Atom error = global("Error");
  EXPECT_EQ(text(call(error, "getErrorMessage", {integer(1009)})), "Error #1009");
  EXPECT_EQ(text(call(error, "getErrorMessage", {integer(99999)})), "Error #99999");
}

TEST_F(ErrorTest, ThrowErrorThrowsANewErrorOfTheGivenClass) {
  Atom error = global("Error");
  EXPECT_EQ(errorOf([&] {
              call(error, "throwError", {global("RangeError"), integer(1003), integer(37)});
            }),
            1003);
  EXPECT_TRUE(cls(ids::kClass_RangeError)->isType(thrown));
  EXPECT_EQ(text(get(thrown, "message")), "Error #1003");
  EXPECT_EQ(text(get(thrown, "name")), "RangeError");

  // Placeholders take the rest arguments only while a debugger shows the templates; without one the
  // message is the id alone whatever the arguments.
  EXPECT_EQ(errorOf([&] {
              call(error, "throwError", {global("TypeError"), integer(1034), str("a"), str("b")});
            }),
            1034);
  EXPECT_EQ(text(thrown), "TypeError: Error #1034");

  EXPECT_EQ(errorOf([&] { call(error, "throwError", {errorsClass("IOError"), integer(2038)}); }), 2038);
  EXPECT_TRUE(cls(ids::kClass_IOError)->isType(thrown));
  // A null class cannot be instantiated.
  EXPECT_EQ(errorOf([&] { call(error, "throwError", {korvex::kNullObjectAtom, integer(1003)}); }), 1007);
}

// An error class first made by the class table runs its script's initialiser, so its prototype carries
// the class's name; the vexil.errors instances still take Error's name in their own constructor. (Error
// itself is made while the library starts.)
struct LazyErrorClass {
  uint32_t index;
  const char* name;
  bool vexilErrors;
};

class LazyErrorClassTest : public ErrorTest, public ::testing::WithParamInterface<LazyErrorClass> {
 protected:
  korvex::ClassClosure* tableEntry(uint32_t index) {
    return static_cast<korvex::ClassTable*>(toplevel->builtinClasses())->get(int32_t(index));
  }
};

TEST_P(LazyErrorClassTest, TheFirstThrowFindsThePrototypeNamed) {
  const LazyErrorClass& c = GetParam();
  ASSERT_EQ(tableEntry(c.index), nullptr) << "no error made the class yet";
  EXPECT_EQ(errorOf([&] { toplevel->throwErrorOfClass(int32_t(c.index), korvex::kErrorClass, 1000); }), 1000);
  ASSERT_NE(tableEntry(c.index), nullptr);
  EXPECT_TRUE(cls(c.index)->isType(thrown));
  EXPECT_EQ(text(get(get(cls(c.index)->toAtom(), "prototype"), "name")), c.name);
  EXPECT_EQ(text(thrown), std::string(c.vexilErrors ? "Error" : c.name) + ": Error #1000");
}

INSTANTIATE_TEST_SUITE_P(
    EveryErrorClass, LazyErrorClassTest,
    ::testing::Values(LazyErrorClass{ids::kClass_DefinitionError, "DefinitionError", false},
                      LazyErrorClass{ids::kClass_EvalError, "EvalError", false},
                      LazyErrorClass{ids::kClass_RangeError, "RangeError", false},
                      LazyErrorClass{ids::kClass_ReferenceError, "ReferenceError", false},
                      LazyErrorClass{ids::kClass_SecurityError, "SecurityError", false},
                      LazyErrorClass{ids::kClass_SyntaxError, "SyntaxError", false},
                      LazyErrorClass{ids::kClass_TypeError, "TypeError", false},
                      LazyErrorClass{ids::kClass_URIError, "URIError", false},
                      LazyErrorClass{ids::kClass_VerifyError, "VerifyError", false},
                      LazyErrorClass{ids::kClass_UninitializedError, "UninitializedError", false},
                      LazyErrorClass{ids::kClass_ArgumentError, "ArgumentError", false},
                      LazyErrorClass{ids::kClass_IOError, "IOError", true},
                      LazyErrorClass{ids::kClass_MemoryError, "MemoryError", true},
                      LazyErrorClass{ids::kClass_IllegalOperationError, "IllegalOperationError", true},
                      LazyErrorClass{ids::kClass_EOFError, "EOFError", true}),
    [](const ::testing::TestParamInfo<LazyErrorClass>& info) { return std::string(info.param.name); });

TEST_F(LazyErrorClassTest, AByteArrayReadPastTheEndMakesTheEOFErrorClass) {
  Atom bytes = construct(cls(ids::kClass_ByteArray));
  keep[2] = object(bytes);
  call(bytes, "writeByte", {integer(1)});
  ASSERT_EQ(tableEntry(ids::kClass_EOFError), nullptr);
  EXPECT_EQ(errorOf([&] { call(bytes, "readInt"); }), 2030);
  EXPECT_TRUE(cls(ids::kClass_EOFError)->isType(thrown));
  EXPECT_EQ(text(get(get(cls(ids::kClass_EOFError)->toAtom(), "prototype"), "name")), "EOFError");
  EXPECT_EQ(text(get(thrown, "name")), "Error");
  EXPECT_EQ(text(thrown), "Error: Error #2030");
}

}  // namespace
}  // namespace scripts_core::testing
