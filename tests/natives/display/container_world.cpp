// The containers' world: the movie, its tree and the calls with the movie's code context.
#include "tests/natives/display/container_world.h"

#include "natives/display/display_object.h"
#include "natives/display/stage_object.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_display_list.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/script_player.h"
#include "tests/player/movie/shape_records.h"
#include "tests/support/movie_builder.h"
#include "vm/exec/aot_method_frame.h"

namespace natives_testing {

namespace {

using tarro::testing::Bytes;
using tarro::testing::putBytes;
using tarro::testing::putString;
using tarro::testing::putU16;
using tarro::testing::tagRecord;

constexpr int kShowFrame = 1;
constexpr int kDefineShape = 2;
constexpr int kPlaceObject2 = 26;
constexpr int kDefineSprite = 39;

// A red rectangle from the origin, width by height twips.
Bytes shapeTag(uint16_t id, int32_t width, int32_t height) {
  Bytes body;
  putU16(body, id);
  putBytes(body, tarro::testing::rectRecord(0, width, 0, height));
  body.insert(body.end(), {1, 0x00, 0xFF, 0x00, 0x00, 0});  // one solid fill, no line
  coreplayer::ShapeRecords r(1, 0);
  r.style(1, -1, -1, true, 0, 0).line(width, 0).line(0, height).line(-width, 0).line(0, -height);
  r.endInto(&body);
  return body;
}

// PlaceObject2 of a character at a depth, with a name.
Bytes placeNamed(uint16_t id, uint16_t depth, const char* name) {
  Bytes body{0x22};  // character, name
  putU16(body, depth);
  putU16(body, id);
  putString(body, name);
  return body;
}

// DefineSprite of one frame holding the tags.
Bytes spriteTag(uint16_t id, const Bytes& tags) {
  Bytes body;
  putU16(body, id);
  putU16(body, 1);
  putBytes(body, tags);
  putBytes(body, tagRecord(kShowFrame, {}));
  putBytes(body, tagRecord(0, {}));
  return body;
}

Bytes treeMovie() {
  Bytes holder = tagRecord(kPlaceObject2, placeNamed(1, 1, "leaf"));
  return tarro::testing::MovieBuilder()
      .version(10)
      .fileAttributes(0x08)
      .tag(kDefineShape, shapeTag(1, 210, 200))
      .tag(kDefineSprite, spriteTag(2, holder))
      .tag(kDefineSprite, spriteTag(3, {}))
      .tag(kPlaceObject2, placeNamed(2, 1, "a"))
      .tag(kPlaceObject2, placeNamed(2, 2, "b"))
      .tag(kPlaceObject2, placeNamed(3, 3, "c"))
      .tag(kPlaceObject2, placeNamed(3, 4, "c"))
      .showFrame()
      .end()
      .plain();
}

// The node's name as ASCII text: a script string that a script gave, or the core player's interned name.
std::string nameOf(const coreplayer::SObject* node) {
  std::string out;
  if (korvex::isString(node->name())) {
    korvex::StringUtf8Buffer b(reinterpret_cast<korvex::String*>(korvex::atomPointer(node->name())));
    return std::string(b.c_str(), size_t(b.length()));
  }
  if ((node->name() & 7) != coreplayer::kLegacyNameTag) return out;
  coreplayer::StringRep16* rep = coreplayer::nameOfAtom(node->name());
  for (uint32_t i = 0; i < rep->length(); i++) out.push_back(static_cast<char>(rep->chars()[i]));
  return out;
}

}  // namespace

coreplayer::PlayerParts ContainerWorld::parts_;

void ContainerWorld::SetUp() {
  NativesWorld::SetUp();
  run([&] {
    hooks.security = &security;
    coreplayer::installEventHooks(core, &hooks);
    otherContext = coreplayer::SObject::create(player->gc);
    keep[2] = otherContext;
    // The main display list shows its root, whose script object is the stage the player makes when the
    // movie's script first runs, so what the movie places is on the stage.
    auto* list = dynamic_cast<coreplayer::PlayerDisplayList*>(player->mainDisplayList.get());
    ASSERT_NE(list, nullptr);
    list->showRoot();
    Bytes file = treeMovie();
    movie->pushStreamData(file.data(), int32_t(file.size()), nullptr, true);
    movie->actionScript3 = movie->securityContextAS3 = true;
    ASSERT_NE(core->toplevelForMovie(movie), nullptr);
    stage = static_cast<coreplayer::StageObject*>(
        static_cast<korvex::ScriptObject*>(list->root->getScriptObject()));
    ASSERT_NE(stage, nullptr) << "the player made the window's stage";
    keep[3] = stage;
    movie->seekFrame(0, false);
    core->executeQueuedScripts();
    if (movie->displayNode) core->queueForConstruction(movie->displayNode);
    core->executeQueued();
    // What a clip's own timeline placed is constructed by the clip's constructor once sprites construct
    // their children; until then each level is queued here, once its parent has its object.
    for (bool queued = true; queued;) {
      queued = false;
      std::vector<coreplayer::SObject*> pending{movie->displayNode};
      while (!pending.empty()) {
        coreplayer::SObject* n = pending.back();
        pending.pop_back();
        for (coreplayer::SObject* c = n ? n->firstChild() : nullptr; c; c = c->nextSibling()) {
          if (!c->getScriptObject() && n->getScriptObject()) {
            core->queueForConstruction(c);
            queued = true;
          }
          pending.push_back(c);
        }
      }
      core->executeQueued();
    }
  });
  ASSERT_NE(movie->displayNode, nullptr);
  ASSERT_NE(movie->displayNode->getScriptObject(), nullptr) << "the root clip has its script object";
  ASSERT_NE(movie->displayNode->getWindow(), nullptr) << "the root clip is displayed";
}

Atom ContainerWorld::at(const std::string& path) {
  coreplayer::SObject* n = movie->displayNode;
  size_t from = 0;
  while (n && from < path.size()) {
    size_t end = path.find('/', from);
    std::string name = path.substr(from, end == std::string::npos ? std::string::npos : end - from);
    coreplayer::SObject* found = nullptr;
    for (coreplayer::SObject* c = n->firstChild(); c && !found; c = c->nextSibling())
      if (nameOf(c) == name) found = c;
    n = found;
    from = end == std::string::npos ? path.size() : end + 1;
  }
  EXPECT_NE(n, nullptr) << path;
  auto* object = n ? static_cast<korvex::ScriptObject*>(n->getScriptObject()) : nullptr;
  return object ? object->toAtom() : korvex::kNullObjectAtom;
}

coreplayer::SObject* ContainerWorld::nodeOf(Atom object) {
  return static_cast<coreplayer::DisplayObject*>(NativesWorld::object(object))->node();
}

std::vector<std::string> ContainerWorld::childNames(Atom container) {
  std::vector<std::string> out;
  for (coreplayer::SObject* c = nodeOf(container)->firstChild(); c; c = c->nextSibling())
    out.push_back(nameOf(c));
  return out;
}

void ContainerWorld::asMovie(const std::function<void()>& work) {
  auto* context =
      coreplayer::PlayerCodeContext::create(player->gc, core->domainEnvOfMovie(movie), movie, movie);
  korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(context));
  work();
}

Atom ContainerWorld::callAsMovie(Atom receiver, const char* name, std::initializer_list<Atom> args) {
  Atom out = korvex::kUndefinedAtom;
  asMovie([&] { out = call(receiver, name, args); });
  return out;
}

int32_t ContainerWorld::errorAsMovie(Atom receiver, const char* name, std::initializer_list<Atom> args) {
  return errorOf([&] { callAsMovie(receiver, name, args); });
}

void ContainerWorld::listen(Atom target, const char* name, std::initializer_list<const char*> types) {
  Atom listener = newListener(name);
  for (size_t i = 4; i < kKeepSlots; i++)
    if (!keep[i]) {
      keep[i] = object(listener);
      break;
    }
  for (const char* type : types) add(target, type, handlerOf(listener));
}

std::vector<std::string> ContainerWorld::takeLog() {
  std::vector<std::string> out;
  for (const Delivery& d : log) out.push_back(d.listener + ":" + d.type);
  log.clear();
  return out;
}

}  // namespace natives_testing
