// The suites of the core legacy natives share one test world (tests/legacy/legacy_player.h) at a time: it is
// booted on the first case of a content version, with the core classes of a class library installed, and
// booted again only when a case asks for another version. Values are made and read through the helpers
// below, inside the world's `run`.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "player/core/player/legacy_security_context.h"
#include "player/movie/node/sobject.h"
#include "tests/legacy/legacy_player.h"
#include "tools/bundle/movie_tags.h"

namespace tarro::testing {

// The content's geometry classes as recorders at "vexil.geom.Rectangle", "vexil.geom.Matrix" and
// "vexil.geom.ColorTransform" (once per world): a built value shows in the world's log.
inline void installGeometryRecorders(LegacyPlayer& w) {
  if (w.globalObjectNamed("vexil")) return;
  const coreplayer::ScriptAtom classes[] = {w.recorder("Rectangle"), w.recorder("Matrix"),
                                            w.recorder("ColorTransform")};
  w.run([&] {
    coreplayer::ScriptObject* vexil = w.keep(w.bridge().createScriptObject());
    coreplayer::ScriptObject* geom = w.keep(w.bridge().createScriptObject());
    w.global()->setSlot(w.name16("vexil"), coreplayer::objectAtom(vexil), 0);
    vexil->setSlot(w.name16("geom"), coreplayer::objectAtom(geom), 0);
    geom->setSlot(w.name16("Rectangle"), classes[0], 0);
    geom->setSlot(w.name16("Matrix"), classes[1], 0);
    geom->setSlot(w.name16("ColorTransform"), classes[2], 0);
  });
}

// "vexil.display.BitmapData" (once per world, after the geometry recorders): the bitmap constructor with its
// prototype, as a class library defines it.
inline void installBitmapDataClass(LegacyPlayer& w) {
  w.run([&] {
    coreplayer::ScriptObject* vexil = w.globalObjectNamed("vexil");
    if (!vexil || w.objectNamed(vexil, "display")) return;
    coreplayer::ScriptObject* display = w.keep(w.bridge().createScriptObject());
    vexil->setSlot(w.name16("display"), coreplayer::objectAtom(display), 0);
    display->setSlot(w.name16("BitmapData"), w.native(1100, 0, true), 0);
  });
}

// The one geometry value the log shows built, as "Class arg...", without its receiver.
inline std::string constructedValue(const LegacyPlayer& w) {
  if (w.log.size() != 1) return "(" + std::to_string(w.log.size()) + " calls)";
  const std::string& line = w.log[0];
  const size_t name = line.find(' ');
  const size_t receiver = line.find(' ', line.find(']', name));
  return line.substr(0, name) + (receiver == std::string::npos ? "" : line.substr(receiver));
}

// The start of a version-8 movie: a grey square of 20 pixels (character 1) and a sprite of one frame
// showing it (character 2); the suite adds its placements and frames.
inline coreplayer::SwfWriter squareSpriteMovie() {
  coreplayer::SwfWriter w =
      movie_tags::header(8, PlayingMovie::kStageWidth, PlayingMovie::kStageHeight, 30, 1);
  movie_tags::square(w, 1, 400, 0x808080);
  coreplayer::SwfWriter inner;
  movie_tags::place(inner, 1, 1, 0, 0);
  movie_tags::showFrame(inner);
  movie_tags::sprite(w, 2, 1, inner);
  return w;
}

// A suite's own world over the movie it wrote (version 8), with "Object" and the geometry recorders
// installed; made once per suite.
class MovieNativesWorld : public ::testing::Test {
 public:
  static void TearDownTestSuite() {
    world_.reset();
    home_.reset();
  }

 protected:
  static void startWorld(const std::string& name, std::vector<uint8_t> movie) {
    home_ = std::make_unique<TestHome>(name);
    world_ = std::make_unique<LegacyPlayer>(home_->path, 8, std::move(movie));
    world_->installCoreClass("Object");
    installGeometryRecorders(*world_);
  }

  static LegacyPlayer& w() { return *world_; }
  static coreplayer::SObject* root() { return w().playing().root()->displayNode; }
  // The root's child of that instance name, null when there is none.
  static coreplayer::SObject* named(const char* name) {
    for (coreplayer::SObject* n = root()->firstChild(); n; n = n->nextSibling())
      if (w().text(coreplayer::ScriptAtom(n->name())) == name) return n;
    return nullptr;
  }

  static inline std::unique_ptr<TestHome> home_;
  static inline std::unique_ptr<LegacyPlayer> world_;
};

class NativesWorld : public ::testing::Test {
 public:
  using ScriptAtom = coreplayer::ScriptAtom;

  static void TearDownTestSuite() {
    world_.reset();
    home_.reset();
  }

  // The world of the version, with "Object", "Function", "Number", "Boolean", "String", "Array" and "Date"
  // defined.
  static LegacyPlayer& at(int32_t version) {
    if (!world_ || version_ != version) {
      world_.reset();
      if (!home_) home_ = std::make_unique<TestHome>("legacy-natives");
      world_ = std::make_unique<LegacyPlayer>(home_->path, version);
      version_ = version;
      for (const char* name : {"Object", "Function", "Number", "Boolean", "String", "Array", "Date"})
        world_->installCoreClass(name);
    }
    world_->log.clear();
    world_->bridge().clearScriptAbort();  // a case that ran into the depth limit leaves no trace
    return *world_;
  }
  LegacyPlayer& w8() { return at(8); }

  // Values of the current world.
  static ScriptAtom num(double d) { return world_->bridge().numberToAtom(d); }
  static ScriptAtom str(const std::string& text) { return world_->text16(text); }
  static std::string text(ScriptAtom value) { return world_->text(value); }
  static double number(ScriptAtom value) { return world_->bridge().toNumber(value, true); }
  static coreplayer::ScriptObject* object() { return world_->keep(world_->bridge().createScriptObject()); }
  // An object of a security context of another domain than the root movie's.
  static coreplayer::ScriptObject* foreignObject() {
    coreplayer::ScriptObject* o = object();
    auto* other = world_->keep(
        coreplayer::LegacySecurityContext::create(world_->player()->collector(), world_->playing().root()));
    other->url = "http://other.test/elsewhere.swf";
    other->domain = coreplayer::securityDomainOf(other->url);
    other->superdomain = coreplayer::securityDomainOf(other->url, true);
    o->setSecurityContext(other, nullptr);
    return o;
  }
  static coreplayer::ScriptObject* array(const std::vector<ScriptAtom>& elements) {
    coreplayer::ScriptObject* a = world_->keep(world_->bridge().newArray(0));
    for (size_t i = 0; i < elements.size(); i++) world_->bridge().setElement(a, int32_t(i), elements[i]);
    return a;
  }
  // The texts of an array's elements, joined by "|".
  static std::string elements(ScriptAtom value) {
    coreplayer::ScriptObject* a = coreplayer::atomObject(value);
    if (!a) return "(no array)";
    std::string out;
    for (int32_t i = 0; i < a->getLength(); i++) {
      ScriptAtom e = coreplayer::kUndefinedValue;
      a->getElement(i, &e);
      out += (i ? "|" : "") + text(e);
    }
    return out;
  }
  // ASnative(classId, index) called on thisValue.
  static ScriptAtom native(uint32_t classId, uint64_t index, ScriptAtom thisValue,
                           const std::vector<ScriptAtom>& args) {
    return world_->callValue(world_->native(classId, index), thisValue, args, false);
  }
  // A method of the global class's prototype called on thisValue, as content calls "x.name(args)".
  static ScriptAtom method(ScriptAtom thisValue, const char* name, const std::vector<ScriptAtom>& args) {
    coreplayer::LegacyBridge& b = world_->bridge();
    coreplayer::ActionScriptStack& stack = b.actionStack();
    const size_t depth = stack.depth();
    for (size_t i = args.size(); i-- > 0;) stack.push(args[i]);
    coreplayer::ScriptObject* self = b.toScriptObject(thisValue);
    b.callAndRun(self, nullptr, world_->name16(name), int32_t(args.size()), false, nullptr,
                 coreplayer::kCallPlain);
    const ScriptAtom result = stack.depth() > depth ? stack.pop() : coreplayer::kUndefinedValue;
    stack.truncate(depth);
    return result;
  }
  // `new Name(args)` of a global class.
  static ScriptAtom construct(const char* globalName, const std::vector<ScriptAtom>& args) {
    return world_->construct(coreplayer::objectAtom(world_->globalObjectNamed(globalName)), args);
  }

 private:
  static inline std::unique_ptr<TestHome> home_;
  static inline std::unique_ptr<LegacyPlayer> world_;
  static inline int32_t version_ = 0;
};

// The suites of class 1100, the bitmap object: the version-8 world with the geometry recorders; bitmaps are
// called through "ASnative" and given rectangles and points as plain objects.
class BitmapNativesWorld : public NativesWorld {
 protected:
  static constexpr uint32_t kBitmapClassId = 1100;

  void SetUp() override {
    w_ = &w8();
    installGeometryRecorders(*w_);
    w_->log.clear();
  }
  ScriptAtom call(ScriptAtom bitmap, uint64_t index, std::vector<ScriptAtom> args = {}) {
    return w_->call(kBitmapClassId, index, bitmap, std::move(args));
  }
  int32_t status(ScriptAtom bitmap, uint64_t index, std::vector<ScriptAtom> args = {}) {
    return int32_t(number(call(bitmap, index, std::move(args))));
  }
  // A plain object with the members as numbers.
  ScriptAtom members(std::initializer_list<std::pair<const char*, double>> values) {
    coreplayer::ScriptObject* o = object();
    w_->run([&] {
      for (auto [name, value] : values) o->setSlot(w_->name16(name), num(value), 0);
    });
    return coreplayer::objectAtom(o);
  }
  ScriptAtom rect(double x, double y, double width, double height) {
    return members({{"x", x}, {"y", y}, {"width", width}, {"height", height}});
  }
  ScriptAtom point(double x, double y) { return members({{"x", x}, {"y", y}}); }

  LegacyPlayer* w_ = nullptr;
};

}  // namespace tarro::testing
