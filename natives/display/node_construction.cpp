// How sprites and shapes come to their nodes: a timeline object adopts the node the timeline placed (the
// DisplayObject constructor binds it) when that node is of the object's kind; a script-made one gets a node
// of its class's linked character, else of the running movie's script character (the empty sprite 0xfffa,
// the empty shape 0xfff8), so every script-made sprite of one movie shares one character. A node of the
// wrong kind marks the content invalid and raises InvalidSWFError 2136. Also the objects' Graphics, made
// once, and the sprite's construction of its timeline children.
#include "natives/display/node_construction.h"
#include "natives/display/graphics_object.h"
#include "natives/display/leaf_objects.h"
#include "natives/display/sprite_object.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/avm/script_owners.h"
#include "player/core/player/core_player.h"
#include "player/movie/draw/drawing_list.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/script_player.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "vm/core/traits.h"

namespace coreplayer {

void leaveNode(DisplayObject* object) {
  if (SObject* n = object->node()) {
    if (n->getScriptObject() == object) n->setScriptObject(nullptr);
    object->setNodeLink(nullptr);
  }
}

[[noreturn]] void rejectContent(DisplayObject* object) {
  leaveNode(object);
  PlayerAvmCore* core = coreOf(object);
  if (CorePlayer* player = core->player()) player->requestQuit(true);
  PlayerCodeContext* running = currentCodeContext(core);
  std::string url = core->securityContextUrl(running ? running->securityContext() : nullptr);
  core->throwErrorWithArgs(toplevelOf(object)->platformClass(scripts_platform_ids::kClass_InvalidSWFError),
                           2136, {core->newStringUTF8Cstr(url.c_str())});
}

CharacterDef* scriptCharacter(korvex::ScriptObject* object, uint16_t id, uint32_t kind) {
  ScriptPlayer* movie = toplevelOf(object)->currentScriptPlayerOrThrow();
  if (!movie) return nullptr;
  CharacterDef* character = movie->findCharacter(id);
  if (!character) {
    character = movie->createCharacter(id);
    if (!character) return nullptr;
    character->kind = kind;
  }
  return character;
}

namespace {

bool isSpriteKind(int32_t kind) {
  return kind == kSpriteChar || kind == kLoadedMovieChar || kind == kRootDisplayChar;
}

korvex::ScriptObject* graphicsOf(korvex::ScriptObject* owner, QZgc::RCMember<korvex::ScriptObject>& member) {
  if (!member) member = GraphicsObject::create(owner);
  return member.get();
}

}  // namespace

// ---- Sprite

SpriteObject::SpriteObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
    : ContainerObject(vtable, delegate) {
  if (SObject* placed = node()) {
    // The root of a movie (97, 98) is a sprite too; kind 0 is what older content gives a sprite symbol.
    if (!placed->timeline() || !(isSpriteKind(placed->kind()) || placed->kind() == kShapeChar))
      rejectContent(this);
    return;
  }
  CharacterDef* linked = toplevelOf(this)->characterOfClass(traits(), kSpriteChar);
  SObject* made = coreOf(this)->createNodeForScriptObject(this, linked, nullptr);
  if (!made) rejectContent(this);
  setSObject(made);
}

SpriteObject::~SpriteObject() {
  graphics_ = nullptr;
}

GraphicsObject* SpriteObject::graphics() {
  return static_cast<GraphicsObject*>(graphicsOf(this, graphics_));
}

void SpriteObject::constructChildren() {
  SObject* parent = node();
  PlayerAvmCore* core = coreOf(this);
  for (SObject* child = parent ? parent->firstChild() : nullptr; child; child = child->nextSibling()) {
    if (child->getScriptObject()) continue;
    korvex::ScriptObject* made = core->createScriptObjectForNode(child, false);
    if (!made || (child->flags & SObject::kNoNameBinding)) continue;
    if (korvex::String* name = core->nameOfNode(child))
      toplevelOf(this)->setPublicProperty(this, name, made->toAtom());
  }
  flags |= kChildrenConstructed;
}

// ---- Shape

ShapeObject::ShapeObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
    : DisplayObject(vtable, delegate) {
  if (SObject* placed = node()) {
    if (placed->kind() != kShapeChar) rejectContent(this);
    return;
  }
  CharacterDef* character = scriptCharacter(this, kScriptShapeId, kShapeChar);
  if (!character) return;
  if (SObject* made = coreOf(this)->createNodeForScriptObject(this, character, nullptr)) setSObject(made);
}

ShapeObject::~ShapeObject() {
  graphics_ = nullptr;
}

GraphicsObject* ShapeObject::graphics() {
  return static_cast<GraphicsObject*>(graphicsOf(this, graphics_));
}

bool ShapeObject::gcTrace(QZgc::GC* gc, size_t cursor) {
  DisplayObject::gcTrace(gc, cursor);
  graphics_.trace(gc);
  return false;
}

// ---- Graphics

GraphicsObject* GraphicsObject::create(korvex::ScriptObject* owner) {
  korvex::ClassClosure* cls = toplevelOf(owner)->platformClass(scripts_platform_ids::kClass_Graphics);
  if (!cls) return nullptr;
  auto* graphics = korvex::ScriptObject::createOf<GraphicsObject>(cls->ivtable(), cls->prototypePtr());
  graphics->owner_ = owner;
  return graphics;
}

SObject* GraphicsObject::node() const {
  auto* owner = static_cast<DisplayObject*>(owner_.get());
  return owner ? owner->node() : nullptr;
}

DrawingList* GraphicsObject::drawing() const {
  SObject* n = node();
  return n ? static_cast<DrawingList*>(n->ensureDrawing()) : nullptr;
}

}  // namespace coreplayer
