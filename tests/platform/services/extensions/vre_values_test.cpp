// The VRE functions of values: the thread rule, handle lifetimes, the number, boolean and string
// conversions, and the mapping of script errors to result codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/services/extensions/extension_world.h"
#include "vm/core/avm_core.h"
#include "vm/exec/aot_method_frame.h"

namespace extension_testing {
namespace {

using VreValuesTest = ExtensionWorld;

const uint8_t* u8(const char* s) {
  return reinterpret_cast<const uint8_t*>(s);
}

// Every function but the status event post, with out-parameters preset to a marker: all answer 7 and
// leave the markers.
void expectWrongThreadEverywhere(VREObject someHandle) {
  constexpr uint64_t kMarker = 0x5A5A5A5A5A5A5A5Aull;
  void* data = reinterpret_cast<void*>(kMarker);
  int32_t i32 = 0x5A5A;
  uint32_t u32 = 0x5A5A;
  double d = 42.5;
  VREObject out = kMarker, thrown = kMarker;
  const uint8_t* bytes = u8("marker");
  VREBitmapData bitmap{};
  bitmap.width = 0x5A5A;
  VREByteArray array{};
  array.length = 0x5A5A;
  VREObject argv[1] = {someHandle};
  const VREResult results[] = {
      VREGetContextNativeData(nullptr, &data),
      VRESetContextNativeData(nullptr, nullptr),
      VREGetObjectAsInt32(someHandle, &i32),
      VREGetObjectAsUint32(someHandle, &u32),
      VREGetObjectAsDouble(someHandle, &d),
      VREGetObjectAsBool(someHandle, &u32),
      VRENewObjectFromInt32(1, &out),
      VRENewObjectFromUint32(1, &out),
      VRENewObjectFromDouble(1.5, &out),
      VRENewObjectFromBool(1, &out),
      VREGetObjectAsUTF8(someHandle, &u32, &bytes),
      VRENewObjectFromUTF8(3, u8("abc"), &out),
      VRENewObject(u8("Object"), 1, argv, &out, &thrown),
      VREGetObjectProperty(someHandle, u8("length"), &out, &thrown),
      VRESetObjectProperty(someHandle, u8("x"), 0, &thrown),
      VREAcquireBitmapData(someHandle, &bitmap),
      VREInvalidateBitmapDataRect(someHandle, 0, 0, 1, 1),
      VREReleaseBitmapData(someHandle),
      VREAcquireByteArray(someHandle, &array),
      VREReleaseByteArray(someHandle),
      VREGetArrayLength(someHandle, &u32),
      VRESetArrayLength(someHandle, 1),
      VREGetArrayElementAt(someHandle, 0, &out),
      VRESetArrayElementAt(someHandle, 0, 0),
  };
  for (size_t i = 0; i < std::size(results); i++) EXPECT_EQ(results[i], VRE_WRONG_THREAD) << "function " << i;
  EXPECT_EQ(data, reinterpret_cast<void*>(kMarker));
  EXPECT_EQ(i32, 0x5A5A);
  EXPECT_EQ(u32, 0x5A5Au);
  EXPECT_EQ(d, 42.5);
  EXPECT_EQ(out, kMarker);
  EXPECT_EQ(thrown, kMarker);
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes), "marker");
  EXPECT_EQ(bitmap.width, 0x5A5Au);
  EXPECT_EQ(array.length, 0x5A5Au);
}

TEST_F(VreValuesTest, OutsideAnExtensionCallEveryFunctionAnswersWrongThread) {
  run([&] {
    ExtensionContextObject* context = newContext(2);
    VREObject s = 0;
    inCall(context, [&] { s = newString("kept"); });
    expectWrongThreadEverywhere(s);
    // Inside a call on the player thread, another thread is still outside every call.
    inCall(context, [&] {
      const VREObject live = newString("live");
      std::thread other([&] { expectWrongThreadEverywhere(live); });
      other.join();
    });
  });
}

TEST_F(VreValuesTest, HandlesLiveUntilTheOutermostCallEnds) {
  run([&] {
    ExtensionContextObject* a = newContext(2);
    ExtensionContextObject* b = newContext(3);
    VREObject string = 0, integer = 0, boolean = 0;
    inCall(a, [&] {
      string = newString("saved");
      ASSERT_EQ(VRENewObjectFromInt32(-7, &integer), VRE_OK);
      ASSERT_EQ(VRENewObjectFromBool(1, &boolean), VRE_OK);
      // A nested call on the same context shares the table, in both directions.
      VREObject inner = 0;
      inCall(a, [&] {
        EXPECT_EQ(utf8(string), "saved");
        inner = newString("inner");
      });
      EXPECT_EQ(utf8(inner), "inner");
      // A call on another context has its own table.
      inCall(b, [&] {
        uint32_t length = 0;
        const uint8_t* bytes = nullptr;
        EXPECT_EQ(VREGetObjectAsUTF8(string, &length, &bytes), VRE_INVALID_OBJECT);
      });
      EXPECT_EQ(utf8(string), "saved");
    });
    inCall(a, [&] {
      uint32_t length = 0;
      const uint8_t* bytes = nullptr;
      EXPECT_EQ(VREGetObjectAsUTF8(string, &length, &bytes), VRE_INVALID_OBJECT);
      int32_t i = 0;
      EXPECT_EQ(VREGetObjectAsInt32(integer, &i), VRE_OK);
      EXPECT_EQ(i, -7);
      uint32_t flag = 0;
      EXPECT_EQ(VREGetObjectAsBool(boolean, &flag), VRE_OK);
      EXPECT_EQ(flag, 1u);
    });
    EXPECT_EQ(a->callDepth, 0);
    EXPECT_EQ(a->handleTable.get(), nullptr);
  });
}

// Values handed out before and after a handle check, in a nested call and across a collection all stay
// valid for the rest of the outermost call; a word that was never handed out is refused, even one that points
// at a live string or at a handed-out value under another tag. The handles are kept on the heap, so that
// only the context keeps their strings alive through the collection.
TEST_F(VreValuesTest, HandleChecksSeeEveryValueOfTheCallAndNoOther) {
  run([&] {
    ExtensionContextObject* context = newContext(2);
    inCall(context, [&] {
      std::vector<VREObject> made;
      made.push_back(newString("before the first check"));
      EXPECT_EQ(utf8(made[0]), "before the first check");
      made.push_back(newString("after a check"));
      inCall(context, [&] { made.push_back(newString("in a nested call")); });
      made.push_back(newString("before a collection"));
      collect();
      made.push_back(newString("after a collection"));
      korvex::String* unseen = core->newStringLatin1("never handed out");
      struct HandleCase {
        VREObject handle;
        const char* text;  // null: refused
      } cases[] = {
          {made[0], "before the first check"},
          {made[1], "after a check"},
          {made[2], "in a nested call"},
          {made[3], "before a collection"},
          {made[4], "after a collection"},
          {(made[1] & ~VREObject{7}) | korvex::kNullObjectAtom, nullptr},
          {(made[3] & ~VREObject{7}) | korvex::kNullObjectAtom, nullptr},
          {unseen->toAtom(), nullptr},
      };
      for (const HandleCase& c : cases) {
        uint32_t length = 0;
        const uint8_t* bytes = nullptr;
        const VREResult result = VREGetObjectAsUTF8(c.handle, &length, &bytes);
        if (!c.text) {
          EXPECT_EQ(result, VRE_INVALID_OBJECT) << std::hex << c.handle;
          continue;
        }
        ASSERT_EQ(result, VRE_OK) << c.text;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), length), c.text);
      }
    });
  });
}

// A new string is counted once, for the handle list. When the outermost call ends, the context gives up the
// references of its handles at once, each exactly once: a string the script world still holds keeps its text
// through a collection.
TEST_F(VreValuesTest, TheEndOfTheOutermostCallLeavesValuesToTheirOtherHolders) {
  run([&] {
    ExtensionContextObject* context = newContext(2);
    korvex::String* kept = nullptr;
    uint32_t countInCall = 0;
    inCall(context, [&] {
      const VREObject object = newObject("Object");
      const VREObject made = newString("kept by the object");
      EXPECT_EQ(core->atomToString(atomOf(made))->refCount(), 1u) << "the handle list's reference alone";
      ASSERT_EQ(VRESetObjectProperty(object, u8("x"), made, nullptr), VRE_OK);
      keep[3] = reinterpret_cast<void*>(atomOf(object) & ~Atom{7});
      // Read back: the read's check of the object comes before the string is handed out, so no check sees
      // this handle.
      VREObject read = 0;
      ASSERT_EQ(VREGetObjectProperty(object, u8("x"), &read, nullptr), VRE_OK);
      kept = core->atomToString(atomOf(read));
      countInCall = kept->refCount();
    });
    EXPECT_EQ(kept->refCount(), countInCall - 1);
    collect();
    const Atom object = reinterpret_cast<Atom>(keep[3]) | korvex::kNullObjectAtom;
    EXPECT_EQ(text(get(object, "x")), "kept by the object");
    keep[3] = nullptr;
  });
}

TEST_F(VreValuesTest, NullHandleAndStringReceivers) {
  run([&] {
    inCall(newContext(2), [&] {
      VREObject object = newObject("Object");
      ASSERT_NE(object, 0u);
      // Null is a value where one is allowed ...
      EXPECT_EQ(VRESetObjectProperty(object, u8("x"), 0, nullptr), VRE_OK);
      VREObject read = 4;
      EXPECT_EQ(VREGetObjectProperty(object, u8("x"), &read, nullptr), VRE_OK);
      EXPECT_EQ(read, 0u);
      // ... and no object where one is required.
      EXPECT_EQ(VREGetObjectProperty(0, u8("x"), &read, nullptr), VRE_TYPE_MISMATCH);
      uint32_t length = 0;
      EXPECT_EQ(VREGetArrayLength(0, &length), VRE_TYPE_MISMATCH);
      VREByteArray bytes{};
      EXPECT_EQ(VREAcquireByteArray(0, &bytes), VRE_TYPE_MISMATCH);
      // A string receiver reads its properties.
      VREObject len = 0;
      EXPECT_EQ(VREGetObjectProperty(newString("héllo"), u8("length"), &len, nullptr), VRE_OK);
      int32_t n = 0;
      EXPECT_EQ(VREGetObjectAsInt32(len, &n), VRE_OK);
      EXPECT_EQ(n, 5);
      // Made-up handles are not values.
      for (VREObject madeUp : {VREObject(0x15), VREObject(0x7), VREObject(0x1001), VREObject(0xDEADBEEF1)}) {
        int32_t i = 0;
        EXPECT_EQ(VREGetObjectAsInt32(madeUp, &i), VRE_INVALID_OBJECT) << madeUp;
      }
    });
  });
}

struct NumberCase {
  const char* name;
  double value;
  VREResult int32Result;
  int32_t int32Value;
  VREResult uint32Result;
  uint32_t uint32Value;
};

TEST_F(VreValuesTest, NumberConversions) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const NumberCase cases[] = {
      {"int32 max", 2147483647.0, VRE_OK, 2147483647, VRE_OK, 2147483647u},
      {"past int32 max", 2147483648.0, VRE_TYPE_MISMATCH, 0, VRE_OK, 2147483648u},
      {"int32 min", -2147483648.0, VRE_OK, INT32_MIN, VRE_TYPE_MISMATCH, 0},
      {"fraction", 1.5, VRE_TYPE_MISMATCH, 0, VRE_TYPE_MISMATCH, 0},
      {"NaN", nan, VRE_TYPE_MISMATCH, 0, VRE_TYPE_MISMATCH, 0},
      {"negative zero", -0.0, VRE_OK, 0, VRE_OK, 0},
      {"minus one", -1.0, VRE_OK, -1, VRE_TYPE_MISMATCH, 0},
      {"uint32 max", 4294967295.0, VRE_TYPE_MISMATCH, 0, VRE_OK, 4294967295u},
      {"past uint32 max", 4294967296.0, VRE_TYPE_MISMATCH, 0, VRE_TYPE_MISMATCH, 0},
  };
  run([&] {
    inCall(newContext(2), [&] {
      for (const NumberCase& c : cases) {
        VREObject h = 0;
        ASSERT_EQ(VRENewObjectFromDouble(c.value, &h), VRE_OK) << c.name;
        int32_t i = 0;
        EXPECT_EQ(VREGetObjectAsInt32(h, &i), c.int32Result) << c.name;
        if (c.int32Result == VRE_OK) EXPECT_EQ(i, c.int32Value) << c.name;
        uint32_t u = 0;
        EXPECT_EQ(VREGetObjectAsUint32(h, &u), c.uint32Result) << c.name;
        if (c.uint32Result == VRE_OK) EXPECT_EQ(u, c.uint32Value) << c.name;
        double d = 1.0;
        EXPECT_EQ(VREGetObjectAsDouble(h, &d), VRE_OK) << c.name;
        if (!std::isnan(c.value)) EXPECT_EQ(d, c.value) << c.name;
      }
      // A string is no number, an integer no boolean: both write zero.
      double d = 1.0;
      EXPECT_EQ(VREGetObjectAsDouble(newString("12"), &d), VRE_TYPE_MISMATCH);
      EXPECT_EQ(d, 0.0);
      VREObject one = 0;
      ASSERT_EQ(VRENewObjectFromInt32(1, &one), VRE_OK);
      uint32_t flag = 7;
      EXPECT_EQ(VREGetObjectAsBool(one, &flag), VRE_TYPE_MISMATCH);
      EXPECT_EQ(flag, 0u);
      // Integral doubles become integer atoms and need no table entry.
      VREObject integral = 0;
      ASSERT_EQ(VRENewObjectFromDouble(12.0, &integral), VRE_OK);
      EXPECT_TRUE(korvex::isInteger(integral));
      VREObject negZero = 0;
      ASSERT_EQ(VRENewObjectFromDouble(-0.0, &negZero), VRE_OK);
      EXPECT_TRUE(korvex::isDouble(negZero));
    });
  });
}

TEST_F(VreValuesTest, StringsThroughUtf8) {
  run([&] {
    inCall(newContext(2), [&] {
      VREObject h = 0;
      ASSERT_EQ(VRENewObjectFromUTF8(10, u8("abc"), &h), VRE_OK);
      EXPECT_EQ(utf8(h), "abc");
      ASSERT_EQ(VRENewObjectFromUTF8(0, u8("xyz"), &h), VRE_OK);
      EXPECT_EQ(utf8(h), "");
      // A buffer without a NUL is read no further than its length.
      const char unterminated[4] = {'w', 'x', 'y', 'z'};
      ASSERT_EQ(VRENewObjectFromUTF8(2, reinterpret_cast<const uint8_t*>(unterminated), &h), VRE_OK);
      EXPECT_EQ(utf8(h), "wx");
      const char* text = "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC";  // "grüß €"
      uint32_t length = 0;
      const uint8_t* bytes = nullptr;
      ASSERT_EQ(VREGetObjectAsUTF8(newString(text), &length, &bytes), VRE_OK);
      EXPECT_EQ(length, strlen(text));
      EXPECT_EQ(std::memcmp(bytes, text, length + 1), 0);  // with its NUL
      EXPECT_EQ(VREGetObjectAsUTF8(newString(text), nullptr, &bytes), VRE_INVALID_ARGUMENT);
      VREObject number = 0;
      ASSERT_EQ(VRENewObjectFromInt32(3, &number), VRE_OK);
      EXPECT_EQ(VREGetObjectAsUTF8(number, &length, &bytes), VRE_TYPE_MISMATCH);
      EXPECT_EQ(VRENewObjectFromUTF8(3, nullptr, &h), VRE_INVALID_ARGUMENT);
    });
  });
}

// A plain Object's own properties (an index name among them) are read without a script frame, so such a read
// leaves the script timeout as it was; a read found on the prototype, a missing one, an own one under a name
// the Object traits bind in another namespace and a getter take the general way, under a frame that arms
// the timeout for the script the read may run.
TEST_F(VreValuesTest, OnlyAPlainObjectsOwnPropertiesAreReadWithoutAScriptFrame) {
  run([&] {
    inCall(newContext(2), [&] {
      VREObject object = newObject("Object"), seven = 0, type = newString("change");
      ASSERT_EQ(VRENewObjectFromInt32(7, &seven), VRE_OK);
      for (const char* own : {"x", "0", "ownName"})
        ASSERT_EQ(VRESetObjectProperty(object, u8(own), seven, nullptr), VRE_OK) << own;
      // An own property under a name the Object traits bind in another namespace.
      const VREObject shadowing = newObject("Object");
      ASSERT_EQ(VRESetObjectProperty(shadowing, u8("hasOwnProperty"), seven, nullptr), VRE_OK);
      const VREObject event = newObject("vexil.events::Event", {type});
      ASSERT_NE(event, 0u);
      // text: the value's text; null for the Int32 7, "" for a function object.
      struct ReadCase {
        VREObject receiver;
        const char* name;
        bool withoutFrame;
        const char* text;
      } reads[] = {
          {object, "x", true, nullptr},          {object, "0", true, nullptr},
          {object, "ownName", true, nullptr},    {object, "missing", false, "undefined"},
          {object, "hasOwnProperty", false, ""}, {shadowing, "hasOwnProperty", false, nullptr},
          {event, "type", false, "change"},
      };
      for (const ReadCase& r : reads) {
        core->disarmScriptTimeout();
        VREObject value = 0, thrown = 0;
        ASSERT_EQ(VREGetObjectProperty(r.receiver, u8(r.name), &value, &thrown), VRE_OK) << r.name;
        EXPECT_EQ(thrown, korvex::kUndefinedAtom) << r.name;
        EXPECT_EQ(core->timeoutState().armed, !r.withoutFrame) << r.name;
        if (!r.text) {
          int32_t n = 0;
          EXPECT_EQ(VREGetObjectAsInt32(value, &n), VRE_OK) << r.name;
          EXPECT_EQ(n, 7) << r.name;
        } else if (!*r.text) {
          EXPECT_TRUE(korvex::isObject(atomOf(value))) << r.name;
        } else {
          EXPECT_EQ(text(atomOf(value)), r.text) << r.name;
        }
      }
    });
  });
}

// Texts with one character beyond 7 bits at every place around the 8-byte steps of the 7-bit test, and
// property names of one, several and non-7-bit characters: each comes back as it went in.
TEST_F(VreValuesTest, SevenBitAndWiderTextsRoundTrip) {
  run([&] {
    inCall(newContext(2), [&] {
      for (size_t length = 1; length <= 18; length++) {
        for (size_t wide = 0; wide <= length; wide++) {
          std::string text(length, 'a');
          if (wide < length) text.replace(wide, 1, "\xC3\xA9");  // é
          VREObject h = 0;
          ASSERT_EQ(VRENewObjectFromUTF8(uint32_t(text.size()), u8(text.c_str()), &h), VRE_OK);
          EXPECT_EQ(utf8(h), text) << "length " << length << ", wide at " << wide;
        }
      }
      VREObject object = newObject("Object");
      const char* const names[] = {"y", "ab", "aLongerPropertyName", "gr\xC3\xB6\xC3\x9F\x65"};
      for (const char* name : names) {
        VREObject value = newString(name);
        ASSERT_EQ(VRESetObjectProperty(object, u8(name), value, nullptr), VRE_OK) << name;
      }
      for (const char* name : names) {
        VREObject read = 0;
        ASSERT_EQ(VREGetObjectProperty(object, u8(name), &read, nullptr), VRE_OK) << name;
        EXPECT_EQ(utf8(read), name);
      }
      // Each is stored under the name script code uses: the interned string of its text finds it.
      auto* target =
          reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(static_cast<korvex::Atom>(object)));
      for (const char* name : names) {
        korvex::String* key = core->internStringUTF8(u8(name), int32_t(std::strlen(name)));
        EXPECT_EQ(utf8(target->getAtomProperty(key->toAtom())), name) << name;
      }
    });
  });
}

// Strings of one text are each their own handle, and a handle stays good after its string is interned (the
// intern table adopts the very string and gives it a hash of its text).
TEST_F(VreValuesTest, StringHandlesOfOneTextAndInternedOnes) {
  run([&] {
    inCall(newContext(2), [&] {
      std::vector<VREObject> handles(2000);
      for (VREObject& h : handles) ASSERT_EQ(VRENewObjectFromUTF8(11, u8("handle text"), &h), VRE_OK);
      std::vector<VREObject> distinct = handles;
      std::sort(distinct.begin(), distinct.end());
      EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end());
      korvex::String* first = core->atomToString(static_cast<korvex::Atom>(handles[0]));
      ASSERT_FALSE(first->isInterned());
      ASSERT_EQ(core->internString(first), first) << "the first of its text is adopted";
      ASSERT_TRUE(first->isInterned());
      for (VREObject h : {handles[0], handles[1], handles.back()}) EXPECT_EQ(utf8(h), "handle text");
    });
  });
}

TEST_F(VreValuesTest, ScriptErrorsMapToResultCodes) {
  run([&] {
    inCall(newContext(2), [&] {
      korvex::MethodFrame* const framesBefore = core->currentMethodFrame;
      korvex::ExceptionFrame* const tryBefore = core->exceptionFrame;
      korvex::Exception* const latestBefore = core->exceptionAddr;

      VREObject out = 0, thrown = 0;
      EXPECT_EQ(VRENewObject(u8("no.such::Class"), 0, nullptr, &out, &thrown), VRE_SCRIPT_ERROR);
      EXPECT_EQ(text(get(atomOf(thrown), "name")), "ReferenceError");
      EXPECT_EQ(core->currentMethodFrame, framesBefore);
      EXPECT_EQ(core->exceptionFrame, tryBefore);
      EXPECT_EQ(core->exceptionAddr, latestBefore);

      VREObject type = newString("change");
      ASSERT_EQ(VRENewObject(u8("vexil.events::Event"), 1, &type, &out, &thrown), VRE_OK);
      EXPECT_EQ(thrown, korvex::kUndefinedAtom);
      const VREObject event = out;
      struct WriteCase {
        const char* name;
        VREResult result;
      } writes[] = {{"undeclared", VRE_NO_SUCH_NAME}, {"type", VRE_READ_ONLY}};
      for (const WriteCase& w : writes) {
        thrown = 0;
        EXPECT_EQ(VRESetObjectProperty(event, u8(w.name), 0, &thrown), w.result) << w.name;
        EXPECT_NE(thrown, 0u) << w.name;
        EXPECT_NE(thrown, korvex::kUndefinedAtom) << w.name;
      }
      // A read of an undeclared property of a sealed object is a ReferenceError: 1 and undefined.
      out = 0;
      EXPECT_EQ(VREGetObjectProperty(event, u8("undeclared"), &out, &thrown), VRE_NO_SUCH_NAME);
      EXPECT_EQ(out, korvex::kUndefinedAtom);

      VREObject three = 0, yes = 0;
      ASSERT_EQ(VRENewObjectFromInt32(3, &three), VRE_OK);
      ASSERT_EQ(VRENewObjectFromBool(1, &yes), VRE_OK);
      const VREObject fixed = newObject("Vector.<int>", {three, yes});
      ASSERT_NE(fixed, 0u);
      EXPECT_EQ(VRESetArrayLength(fixed, 5), VRE_READ_ONLY);
      uint32_t length = 0;
      EXPECT_EQ(VREGetArrayLength(fixed, &length), VRE_OK);
      EXPECT_EQ(length, 3u);
      EXPECT_EQ(VREGetArrayElementAt(fixed, 3, &out), VRE_INVALID_ARGUMENT);
      EXPECT_EQ(VRESetArrayElementAt(fixed, 1, three), VRE_OK);
      EXPECT_EQ(VREGetArrayElementAt(fixed, 1, &out), VRE_OK);
      EXPECT_EQ(out, three);

      const VREObject array = newObject("Array");
      ASSERT_NE(array, 0u);
      EXPECT_EQ(VREGetArrayElementAt(array, 7, &out), VRE_OK);
      EXPECT_EQ(out, korvex::kUndefinedAtom);
      EXPECT_EQ(VRESetArrayLength(array, 4), VRE_OK);
      EXPECT_EQ(VREGetArrayLength(array, &length), VRE_OK);
      EXPECT_EQ(length, 4u);

      EXPECT_EQ(VREGetArrayLength(newObject("Object"), &length), VRE_TYPE_MISMATCH);

      EXPECT_EQ(core->currentMethodFrame, framesBefore);
      EXPECT_EQ(core->exceptionFrame, tryBefore);
      EXPECT_EQ(core->exceptionAddr, latestBefore);
    });
  });
}

}  // namespace
}  // namespace extension_testing
