// Classes registered with Object.registerClass and local shared objects: an instance stored in a shared
// object's data is written as a typed object under its class's name and reads back, in a second player over
// the same home, as an instance of the class that player registered under the name (its prototype, its
// hidden constructor, run once after the properties were set), and as a plain instance of "Object" when
// that player registered none.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/legacy/legacy_player.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;
namespace fs = std::filesystem;

// The shared object "points" of the world.
ScriptObject* openPoints(LegacyPlayer& w) {
  return w.sharedObject("points");
}

ScriptObject* dataOf(LegacyPlayer& w, ScriptObject* so) {
  return w.objectNamed(so, "data");
}

// The one shared-object file under the home.
fs::path solFile(const fs::path& home) {
  for (const auto& entry : fs::recursive_directory_iterator(home))
    if (entry.path().extension() == ".sol") return entry.path();
  return {};
}

// Whether the stored "o" went out as a typed object of class "Pt": 10 00 02 50 74 after its name.
bool storedAsPt(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes.find(std::string("\x00\x01o\x10\x00\x02Pt", 8)) != std::string::npos;
}

// Object.registerClass(name, constructor).
void registerClass(LegacyPlayer& w, const char* name, ScriptObject* constructor) {
  w.callValue(w.native(101, 8), objectAtom(w.globalObjectNamed("Object")),
              {w.text16(name), objectAtom(constructor)}, false);
}

TEST(RegisteredClasses, AnInstanceReadsBackAsTheClassOfItsName) {
  TestHome home("legacy-registered");
  {
    LegacyPlayer w(home.path, 8);
    ASSERT_TRUE(w.started());
    w.installCoreClass("Object");
    const ScriptAtom recorder = w.recorder("C");
    ScriptObject* so = openPoints(w);
    ASSERT_NE(so, nullptr);
    w.run([&] {
      ScriptObject* r = atomObject(recorder);
      ScriptObject* c = w.keep(w.bridge().defineNativeClass(r->native(), r->nativeIndex()));
      registerClass(w, "Pt", c);
      ASSERT_EQ(w.bridge().registeredClass(w.text16("Pt")), c);
      ScriptObject* o = atomObject(w.construct(objectAtom(c), {}));
      ASSERT_NE(o, nullptr);
      o->setSlot(w.name16("x"), intAtom(1), 0);
      dataOf(w, so)->setSlot(w.name16("o"), objectAtom(o), 0);
    });
    ASSERT_EQ(w.call(2106, 2, objectAtom(so), {}), kTrueValue) << "flushed";
  }
  ASSERT_TRUE(storedAsPt(solFile(home.path))) << "the instance is written with its class's name";

  for (bool registered : {true, false}) {
    LegacyPlayer w(home.path, 8);
    ASSERT_TRUE(w.started());
    w.installCoreClass("Object");
    std::vector<ScriptAtom> seenX;
    const ScriptAtom recorder = w.recorder("C2", kUndefinedValue, [&](NativeCallInfo& call) {
      ScriptAtom x = kUndefinedValue;
      w.bridge().getPropertyByName(atomObject(call.thisValue), "x", &x, 0, nullptr);
      seenX.push_back(x);
    });
    ScriptObject* c2 = nullptr;
    w.run([&] {
      ScriptObject* r = atomObject(recorder);
      c2 = w.keep(w.bridge().defineNativeClass(r->native(), r->nativeIndex()));
      if (registered) registerClass(w, "Pt", c2);
    });
    ScriptObject* so = openPoints(w);
    ASSERT_NE(so, nullptr);
    w.run([&] {
      ScriptObject* o = w.objectNamed(dataOf(w, so), "o");
      ASSERT_NE(o, nullptr);
      EXPECT_EQ(o->kind, kObjectPlain);
      ScriptAtom x = kUndefinedValue;
      w.bridge().getPropertyByName(o, "x", &x, 0, nullptr);
      EXPECT_EQ(x, intAtom(1));
      ScriptObject* expected = registered ? w.objectNamed(c2, "prototype")
                                          : w.objectNamed(w.globalObjectNamed("Object"), "prototype");
      EXPECT_EQ(o->getPrototype(), expected) << (registered ? "C2.prototype" : "Object.prototype");
      ScriptObject* constructor = registered ? c2 : w.globalObjectNamed("Object");
      PropertyEntry* own = o->findOwn(w.name16("constructor"), true);
      ASSERT_NE(own, nullptr);
      EXPECT_EQ(own->plainValue(), objectAtom(constructor));
      EXPECT_EQ(own->attributes() & 0xFFFF, uint32_t(kPropDontEnum | kPropDontDelete));
    });
    if (registered)
      EXPECT_EQ(seenX, std::vector<ScriptAtom>{intAtom(1)}) << "C2 runs once, after x was set";
    else
      EXPECT_TRUE(seenX.empty());
  }
}

}  // namespace
}  // namespace tarro::testing
