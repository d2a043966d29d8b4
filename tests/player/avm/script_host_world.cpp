#include "tests/player/avm/script_host_world.h"

#include <cstring>
#include <iterator>

#include "avmtest_block_a/avmtest_block_a_natives.h"
#include "avmtest_block_b/avmtest_block_b_natives.h"
#include "avmtest_block_c/avmtest_block_c_natives.h"
#include "avmtest_block_d/avmtest_block_d_natives.h"
#include "avmtest_block_e/avmtest_block_e_natives.h"
#include "avmtest_movie/avmtest_movie_natives.h"
#include "avmtest_platform/avmtest_platform_ids.h"
#include "avmtest_platform/avmtest_platform_natives.h"
#include "scripts/core/builtin_library.h"
#include "vm/core/class_closure.h"
#include "vm/core/method_env.h"
#include "vm/core/multiname.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"
#include "vm/exec/abc_decoder.h"
#include "vm/exec/builtin_bootstrap.h"
#include "vm/lib/vm_string.h"

// ---- the stand-ins' natives and the blocks' initialisers

namespace avmtest_platform::natives {

// The display object's constructor: the new object is the node's script object.
void global_bindNode(korvex::ScriptObject*, korvex::Atom object) {
  auto* core = static_cast<coreplayer::PlayerAvmCore*>(korvex::AvmCore::currentCore());
  if (coreplayer::SObject* node = core->nodeUnderConstruction())
    node->setScriptObject(reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(object)));
}

void global_record(korvex::ScriptObject*, korvex::String* text) {
  korvex::StringUtf8Buffer b(text);
  tarro::testing::scriptLog().emplace_back(b.c_str(), size_t(b.length()));
}

}  // namespace avmtest_platform::natives

namespace avmtest_block_a::compiled {

// Logs "a", then fails.
void global_scriptInit(korvex::ScriptObject*, korvex::MethodEnv* env) {
  tarro::testing::scriptLog().push_back("a");
  env->toplevel()->throwTypeError(korvex::kConvertNullToObjectError);
}

}  // namespace avmtest_block_a::compiled

namespace avmtest_block_b::compiled {

void global_scriptInit(korvex::ScriptObject*, korvex::MethodEnv*) {
  tarro::testing::scriptLog().push_back("b");
}

}  // namespace avmtest_block_b::compiled

namespace tarro::testing {

namespace {

namespace ids = avmtest_platform_ids;

const korvex::BuiltinLibrary kStandInPlatform = {&avmtest_platform::record,
                                                 avmtest_platform::nativeMethods,
                                                 avmtest_platform::classManifest,
                                                 ids::kMethodCount,
                                                 ids::kClassCount,
                                                 nullptr};

const int32_t kStandInClasses[][2] = {
    {coreplayer::kInvalidSWFErrorClass, ids::kClass_InvalidSWFError},
    {coreplayer::kDisplayObjectClass, ids::kClass_DisplayObject},
    {coreplayer::kShapeClass, ids::kClass_Shape},
    {coreplayer::kSpriteClass, ids::kClass_Sprite},
    {coreplayer::kMovieClipClass, ids::kClass_MovieClip},
    {coreplayer::kRectangleClass, ids::kClass_Rectangle},
    {coreplayer::kPointClass, ids::kClass_Point},
    {coreplayer::kMatrixClass, ids::kClass_Matrix},
    {coreplayer::kColorTransformClass, ids::kClass_ColorTransform},
    {-1, -1},
};

korvex::CompiledLibraryRecord* const kMovieRecords[] = {&avmtest_movie::record,   &avmtest_block_a::record,
                                                        &avmtest_block_b::record, &avmtest_block_c::record,
                                                        &avmtest_block_d::record, &avmtest_block_e::record};

}  // namespace

std::vector<std::string>& scriptLog() {
  static std::vector<std::string> log;
  return log;
}

// ---- hooks

void ScriptHostHooks::dispatch(korvex::ScriptObject* dispatcher, const coreplayer::BroadcastEvent& event) {
  korvex::StringUtf8Buffer type(event.type);
  std::string entry = type.c_str();
  if (event.kind == coreplayer::BroadcastEvent::kThrottle) {
    korvex::StringUtf8Buffer state(event.state);
    entry += std::string(" ") + state.c_str();
  }
  dispatched.push_back(entry);
  if (onDispatch) onDispatch(dispatcher);
}

bool ScriptHostHooks::hasFrameScript(korvex::ScriptObject* object, int32_t frame) {
  std::string name = "frame" + std::to_string(frame + 1);
  korvex::Multiname m(core_->findPublicNamespace(), core_->internStringLatin1(name.c_str()));
  return core_->toplevel()->hasProperty(object->toAtom(), m, object->vtable());
}

void ScriptHostHooks::runFrameScript(korvex::ScriptObject* object, int32_t frame) {
  std::string name = "frame" + std::to_string(frame + 1);
  korvex::Multiname m(core_->findPublicNamespace(), core_->internStringLatin1(name.c_str()));
  korvex::Atom argv[1] = {object->toAtom()};
  core_->toplevel()->callProperty(object->toAtom(), m, 0, argv);
}

void ScriptHostHooks::movieContentReady(coreplayer::ScriptPlayer*, korvex::ScriptObject*) {
  dispatched.push_back("content ready");
}

bool ScriptHostHooks::mayAccess(QZgc::GCObject* from, QZgc::GCObject* to) {
  if (from == to) return true;
  for (auto& [a, b] : oneWay)
    if (a == from && b == to) return true;
  return false;
}

// ---- the world

void ScriptHostWorld::SetUp() {
  scriptLog().clear();
  korvex::setCompiledLibraryList(kMovieRecords, std::size(kMovieRecords));
  player = coreplayer::CorePlayer::make<PlacingPlayer>(world.globals.get(), world.gc.get(), nullptr);
  root = std::make_unique<QZgc::GCRoot>(world.gc.get(), keep, sizeof keep);
  run([&] {
    coreplayer::ScriptLibraries libraries{&scripts_core::builtinLibrary(), &kStandInPlatform,
                                          kStandInClasses};
    player->avmCore = std::make_unique<coreplayer::PlayerAvmCore>(player, false, libraries);
    core = static_cast<coreplayer::PlayerAvmCore*>(player->avmCore.get());
    hooks = std::make_unique<ScriptHostHooks>(core);
    core->setScriptHooks(hooks.get());
    movie = player->rootMovie();
    keep[0] = movie;
    movie->setRootMovie(movie, false);
    movie->actionScript3 = movie->securityContextAS3 = true;
    movie->swfVersion = 10;
    movie->currentFrame = 0;
  });
}

void ScriptHostWorld::TearDown() {
  run([&] {
    if (core) core->setDebugger(nullptr);
    debugger.reset();
    if (core) core->setScriptHooks(nullptr);
  });
  root.reset();
  TestPlayerWorld::destroyPlayer(player);
  korvex::setCompiledLibraryList(nullptr, 0);
}

void ScriptHostWorld::attachDebugger(bool on) {
  core->setDebugger(nullptr);
  debugger.reset();
  if (on) {
    debugger = std::make_unique<SilentDebugger>(core);
    core->setDebugger(debugger.get());
  }
}

std::string ScriptHostWorld::text(korvex::Atom a) {
  korvex::StringUtf8Buffer b(core->atomToString(a));
  return std::string(b.c_str(), size_t(b.length()));
}

std::string ScriptHostWorld::thrownBy(const std::function<void()>& f) {
  korvex::ExceptionFrame frame(core, korvex::ExceptionFrame::kHandle);
  try {
    f();
    frame.endTry();
  } catch (const korvex::ScriptThrow& t) {
    frame.beginCatch();
    return text(t.exception->value());
  }
  return "none";
}

korvex::ClassClosure* ScriptHostWorld::movieClass(const char* name) {
  return core->toplevel()->resolveClassByName(core->domainEnvOfMovie(movie), name);
}

coreplayer::SObject* ScriptHostWorld::node(uint16_t id, uint32_t kind, coreplayer::SObject* parent,
                                           const char* name) {
  coreplayer::CharacterDef* def = movie->createCharacter(id);
  def->kind = kind;
  coreplayer::SObject* n = coreplayer::SObject::create(world.gc.get());
  n->setCharacter(def);
  if (name) n->setName(core->internStringLatin1(name)->toAtom());
  if (parent) parent->linkChild(n);
  for (void*& slot : keep)
    if (!slot) {
      slot = n;
      break;
    }
  return n;
}

coreplayer::SObject* ScriptHostWorld::rootNode() {
  coreplayer::SObject* n = node(1, 6);
  n->setTimeline(movie, true);
  movie->setDisplayNode(n);
  return n;
}

void ScriptHostWorld::loadMovieClasses() {
  std::vector<uint8_t> stub = stubOf(avmtest_movie::record);
  core->loadAbcBlock(stub.data(), int32_t(stub.size()), movie, true);
}

}  // namespace tarro::testing
