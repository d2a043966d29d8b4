// Timeline script objects: the nodes a timeline places get their script objects in the execute-queued
// pass, in tree order, parents before children; the pass then broadcasts the frame events, runs the frame
// scripts and tells the movies whose roots were constructed that their content is ready. Also the node of a
// display object that script constructs itself, and the metadata object a placement record carries.
#include <cstring>

#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_broadcasts.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/place_object.h"
#include "player/movie/timeline/placement.h"
#include "player/movie/timeline/script_player.h"
#include "vm/core/call_stack.h"
#include "vm/core/class_closure.h"
#include "vm/core/exceptions.h"
#include "vm/core/script_object.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/lib/data_stream.h"

namespace coreplayer {

namespace {

constexpr int32_t kNotDisplayObject = 2022;
constexpr uint32_t kSelected = SObject::kConstructionMark;
constexpr uint32_t kConstructionRoot = SObject::kRemoved;
// Character kinds.
constexpr int32_t kShapeKind = 0;
constexpr int32_t kButtonKind = 2;
constexpr int32_t kStaticTextKind = 4;
constexpr int32_t kSpriteKind = 6;
constexpr int32_t kMorphKind = 7;
constexpr int32_t kEditTextKind = 9;
constexpr int32_t kVideoKind = 10;
constexpr int32_t kBitmapKind = 12;
constexpr int32_t kSpriteKind97 = 97;
constexpr int32_t kSpriteKind98 = 98;
// SWF version from which a script-made sprite's whole subtree skips its next advance.
constexpr uint32_t kSubtreeSkipVersion = 10;

// The nearest node (itself or an ancestor) that has a timeline.
SObject* timelineNode(SObject* node) {
  while (node && !node->timeline()) node = node->parent();
  return node;
}

ScriptPlayer* movieOfNode(SObject* node) {
  SObject* t = timelineNode(node);
  return t ? static_cast<ScriptPlayer*>(t->timeline()->rootMovie.get()) : nullptr;
}

// Appends the subtree's selected nodes in pre-order, clearing their mark.
void collectSelected(SObject* node, korvex::GCList<SObject>& out) {
  if (node->flags & kSelected) {
    node->flags &= ~kSelected;
    out.add(node);
  }
  for (SObject* c = node->firstChild(); c; c = c->nextSibling()) collectSelected(c, out);
}

korvex::ScriptObject* scriptObjectOf(const SObject* node) {
  return static_cast<korvex::ScriptObject*>(node->getScriptObject());
}

}  // namespace

// ---- queues

void PlayerAvmCore::queueForConstruction(SObject* node) {
  if (!node || (node->flags & SObject::kQueuedForConstruction)) return;
  node->flags |= SObject::kQueuedForConstruction;
  pendingTimelineNodes_.add(node);
}

void PlayerAvmCore::queueChildForConstruction(SObject* child) {
  if (child && child->parent() && child->parent()->getScriptObject()) queueForConstruction(child);
}

void PlayerAvmCore::queueForFrameScript(SObject* node) {
  if (node && pendingActionNodes_.indexOf(node) < 0) pendingActionNodes_.add(node);
}

void PlayerAvmCore::frameEntered(SObject* node) {
  korvex::ScriptObject* object = node ? scriptObjectOf(node) : nullptr;
  ScriptThread* t = object ? node->timeline() : nullptr;
  if (t && hooks_->hasFrameScript(object, t->currentFrame)) queueForFrameScript(node);
}

// ---- the pass

void PlayerAvmCore::executeQueued() {
  korvex::CallStackNode pseudo(this, sampler ? internConstantString("[execute-queued]") : nullptr);
  // A debugger that holds the player (paused, or a connected tool that has not let the player go on) keeps
  // the scripts waiting; once the tool lets it go, they run.
  if (debugger() && (player_->paused || (player_->debugger && player_->debugger->isSuspended()))) return;
  TelemetrySpanScope span(".as.actions", telemetry);
  ScriptTimeoutScope timeout(this);
  if (verifyErrorSeen_) return;
  korvex::GCList<SObject> readyRoots(gc());
  struct Free {
    korvex::GCList<SObject>& list;
    ~Free() { list.destroy(); }
  } freeReady{readyRoots};
  bool nested = exceptionFrame != nullptr;
  korvex::ExceptionFrame frame(this, korvex::ExceptionFrame::kRethrow);
  try {
    constructPending(pendingTimelineNodes_, 0, &readyRoots);
    for (uint32_t i = 0; i < stages_.length(); i++) {
      korvex::ScriptObject* stage = stages_.get(i)->stage();
      if (!stage) continue;
      broadcastFrameConstructed(stage);
      broadcastFrameLabels(stage);
    }
    constructPending(pendingActionNodes_, 1, &readyRoots);
    for (uint32_t i = 0; i < pendingReadyRoots_.length(); i++)
      if (SObject* root = pendingReadyRoots_.get(i); root && root->getScriptObject()) readyRoots.add(root);
    pendingReadyRoots_.clear();
    for (uint32_t i = 0; i < stages_.length(); i++)
      if (korvex::ScriptObject* stage = stages_.get(i)->stage()) broadcastExitFrame(stage);
    // The list may grow while the movies are told.
    for (uint32_t i = 0; i < readyRoots.length(); i++) {
      SObject* root = readyRoots.get(i);
      korvex::ScriptObject* object = scriptObjectOf(root);
      korvex::ExceptionFrame notice(this, korvex::ExceptionFrame::kReportUncaught);
      try {
        hooks_->movieContentReady(movieOfNode(root), object);
        notice.endTry();
      } catch (const korvex::ScriptThrow& thrown) {
        notice.beginCatch();
        reportUncaughtExceptionInContext(thrown.exception,
                                         object ? hooks_->securityContextOfObject(object) : nullptr,
                                         toplevelForMovie(movieOfNode(root)));
      }
      lastReadyRoots_.add(root);
    }
    frame.endTry();
  } catch (const korvex::ScriptThrow&) {
    frame.beginCatch();
    if (nested) throw;  // the enclosing frame of the core decides
  }
}

void PlayerAvmCore::constructPending(korvex::GCList<SObject>& list, int32_t mode,
                                     korvex::GCList<SObject>* readyRoots) {
  if (list.length() == 0) return;
  korvex::GCList<SObject> tops(gc());
  struct Free {
    korvex::GCList<SObject>& list;
    ~Free() { list.destroy(); }
  } freeTops{tops};
  for (uint32_t i = 0; i < list.length(); i++) {
    SObject* node = list.get(i);
    if (!node) continue;
    if (mode == 1) {
      korvex::ScriptObject* object = scriptObjectOf(node);
      ScriptThread* t = node->timeline();
      if (!object || !t || !hooks_->hasFrameScript(object, t->currentFrame)) continue;
    }
    node->flags |= kSelected;
    SObject* top = node;
    if (!(top->flags & kConstructionRoot))
      while (top->parent() && !(top->flags & kConstructionRoot)) top = top->parent();
    if (tops.indexOf(top) < 0) tops.add(top);
  }
  list.clear();
  for (uint32_t i = 0; i < tops.length(); i++) collectSelected(tops.get(i), list);

  for (uint32_t i = 0; i < list.length(); i++) {
    SObject* node = list.get(i);
    list.set(i, nullptr);
    if (mode == 0) {
      constructTimelineObject(node, readyRoots);
      node->flags &= ~SObject::kQueuedForConstruction;
      continue;
    }
    if (korvex::ScriptObject* object = scriptObjectOf(node)) {
      korvex::ExceptionFrame frame(this, korvex::ExceptionFrame::kReportUncaught);
      try {
        TelemetrySpanScope frameScripts(".as.runframescripts", telemetry);
        hooks_->runFrameScript(object, node->timeline() ? node->timeline()->currentFrame : 0);
        frame.endTry();
      } catch (const korvex::ScriptThrow& thrown) {
        frame.beginCatch();
        reportUncaughtExceptionFrom(thrown.exception, object);
      }
    }
    // What the frame script placed is constructed at once.
    for (uint32_t j = 0; j < pendingTimelineNodes_.length(); j++) {
      SObject* placed = pendingTimelineNodes_.get(j);
      if (!placed) continue;
      pendingTimelineNodes_.set(j, nullptr);
      constructTimelineObject(placed, readyRoots);
      placed->flags &= ~SObject::kQueuedForConstruction;
    }
    pendingTimelineNodes_.clear();
  }
  list.clear();
}

void PlayerAvmCore::constructTimelineObject(SObject* node, korvex::GCList<SObject>* readyRoots) {
  korvex::ExceptionFrame frame(this, korvex::ExceptionFrame::kReportUncaught);
  try {
    if (player_->isClosing() || node->getScriptObject()) {
      frame.endTry();
      return;
    }
    korvex::ScriptObject* object = createScriptObjectForNode(node, true);
    if (!object) {
      frame.endTry();
      return;
    }
    ScriptThread* t = node->timeline();
    ScriptPlayer* movie = t ? static_cast<ScriptPlayer*>(t->rootMovie.get()) : nullptr;
    if (movie && t == movie && movie->displayNode == node && readyRoots) readyRoots->add(node);
    SObject* parent = node->parent();
    korvex::ScriptObject* parentObject = parent ? scriptObjectOf(parent) : nullptr;
    if (!(node->flags & SObject::kNoNameBinding) && parentObject)
      if (korvex::String* name = nameOfNode(node))
        toplevel_->setPublicProperty(parentObject, name, object->toAtom());
    frame.endTry();
  } catch (const korvex::ScriptThrow& thrown) {
    frame.beginCatch();
    reportUncaughtExceptionInContext(thrown.exception, nullptr, nullptr);
  }
}

korvex::String* PlayerAvmCore::nameOfNode(SObject* node) {
  const QZgc::Atom name = node->name();
  if (korvex::isString(name))
    return internString(reinterpret_cast<korvex::String*>(korvex::atomPointer(name)));
  if ((name & 7) != kLegacyNameTag) return nullptr;
  StringRep16* text = nameOfAtom(name);
  if (!text) return nullptr;
  return internStringUTF16(text->chars(), int32_t(text->length()));
}

korvex::ClassClosure* PlayerAvmCore::defaultClassOfKind(PlayerToplevel* t, int32_t kind) {
  if (!t) return nullptr;
  switch (kind) {
    case kShapeKind:
      return t->platformClass(kShapeClass);
    case kButtonKind:
      return t->platformClass(kSimpleButtonClass);
    case kStaticTextKind:
      return t->platformClass(kStaticTextClass);
    case kSpriteKind:
    case kSpriteKind97:
    case kSpriteKind98:
      return t->platformClass(kMovieClipClass);
    case kMorphKind:
      return t->platformClass(kMorphShapeClass);
    case kEditTextKind:
      return t->platformClass(kTextFieldClass);
    case kVideoKind:
      return t->platformClass(kVideoClass);
    case kBitmapKind:
      return t->platformClass(kBitmapClass);
    default:
      return nullptr;
  }
}

korvex::ScriptObject* PlayerAvmCore::createScriptObjectForNode(SObject* node, bool dispatchAdded) {
  if (!node->character()) return nullptr;
  ScriptPlayer* movie = movieOfNode(node);
  PlayerToplevel* toplevel = toplevelForMovie(movie);
  if (!toplevel) return nullptr;
  korvex::ClassClosure* cls = toplevel->symbolClassOfCharacter(node->character());
  if (!cls) cls = defaultClassOfKind(toplevel, node->kind());
  if (!cls) return nullptr;

  PlayerCodeContext* context =
      PlayerCodeContext::create(gc(), domainEnvOfMovie(movie), movie, hooks_->securityContextOf(movie));
  korvex::MethodFrame methodFrame(this, static_cast<korvex::CodeContext*>(context));
  nodeUnderConstruction_ = node;
  korvex::ExceptionFrame frame(this, korvex::ExceptionFrame::kReportUncaught);
  try {
    korvex::Atom argv[1] = {cls->toAtom()};
    korvex::Atom instance = cls->construct(0, argv);
    korvex::ClassClosure* displayObject = toplevel->platformClass(kDisplayObjectClass);
    if (!displayObject || !displayObject->isType(instance))
      throwErrorWithArgs(toplevel->builtinClass(korvex::kTypeErrorClassIndex), kNotDisplayObject,
                         {cls->ivtable()->traits()->name()});
    korvex::ScriptObject* object = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(instance));
    if (QZgc::RCObject* metadata = node->placementMetadata())
      toplevel->setPublicProperty(object, internConstantString("metaData"),
                                  static_cast<korvex::ScriptObject*>(metadata)->toAtom());
    if (interruptReason() == korvex::kTermination) raiseFatalTimeout(toplevel);
    if (dispatchAdded) hooks_->dispatchAdded(object);
    int32_t kind = node->kind();
    if ((kind == kSpriteKind || kind == kSpriteKind97) && !hooks_->isMarkedPlaying(object) &&
        node->timeline())
      node->timeline()->stopPlaying();
    frame.endTry();
    nodeUnderConstruction_ = nullptr;
    return object;
  } catch (const korvex::ScriptThrow& thrown) {
    frame.beginCatch();
    nodeUnderConstruction_ = nullptr;
    reportUncaughtExceptionForNode(thrown.exception, context->securityContext(), toplevel, movie);
    return nullptr;
  }
}

korvex::ScriptObject* PlayerAvmCore::createLegacyMovieObject(korvex::ClassClosure* cls, SObject* node,
                                                             PlayerCodeContext* context) {
  if (!cls || !node || node->getScriptObject()) return nullptr;
  korvex::MethodFrame methodFrame(this, static_cast<korvex::CodeContext*>(context));
  SObject* saved = nodeUnderConstruction_;
  nodeUnderConstruction_ = node;
  korvex::ExceptionFrame frame(this, korvex::ExceptionFrame::kRethrow);
  try {
    korvex::Atom argv[1] = {cls->toAtom()};
    korvex::Atom made = cls->createAndInitialize(cls->ivtable()->createInstanceProc, 0, argv);
    frame.endTry();
    nodeUnderConstruction_ = saved;
    return reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(made));
  } catch (const korvex::ScriptThrow&) {
    frame.beginCatch();
    nodeUnderConstruction_ = saved;
    throw;
  }
}

QZgc::RCObject* PlayerAvmCore::decodePlacementMetadata(ScriptPlayer* root, const uint8_t* data,
                                                       int32_t length) {
  PlayerToplevel* toplevel = toplevelForMovie(root);
  if (!toplevel || !data || length <= 0) return nullptr;
  korvex::ExceptionFrame frame(this, korvex::ExceptionFrame::kReportUncaught);
  try {
    korvex::BytesInput in(toplevel->streams(), data, static_cast<uint32_t>(length));
    korvex::Atom value = toplevel->streams()->readObject(3, &in);
    frame.endTry();
    if (!korvex::isObject(value)) return nullptr;
    return reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(value));
  } catch (const korvex::ScriptThrow& thrown) {
    frame.beginCatch();
    reportUncaughtExceptionInContext(thrown.exception, nullptr, toplevel);
    return nullptr;
  }
}

SObject* PlayerAvmCore::createNodeForScriptObject(korvex::ScriptObject* object, CharacterDef* character,
                                                  SObject* parent) {
  PlayerToplevel* toplevel = toplevel_;
  if (!toplevel) return nullptr;
  PlayerCodeContext* running = currentCodeContext(this);
  ScriptPlayer* movie = running ? running->movie() : nullptr;
  if (!character) {
    movie = toplevel->currentScriptPlayerOrThrow();
    character = movie->findCharacter(kScriptClipId);
    if (!character) {
      character = movie->createCharacter(kScriptClipId);
      if (!character) return nullptr;
      character->kind = kSpriteKind;
      character->kindData.sprite.frameCount = 1;
    } else if (character->kind != uint32_t(kSpriteKind)) {
      return nullptr;
    }
  }
  PlaceInfo info;
  info.flags = PlaceInfo::kCharacter | PlaceInfo::kPlacedByScript;
  info.character = character;
  // A node script makes is a script child: under a parent it never takes a timeline depth.
  info.depth = kScriptChildDepth;
  // The placing timeline: the parent's nearest, else the running movie's.
  SObject* placing = timelineNode(parent);
  info.thread = placing ? placing->timeline() : movie;
  SObject* node = DisplayList::placeObject(player_->placement(), parent, info);
  if (!node) return nullptr;
  int32_t kind = int32_t(character->kind);
  if (kind == kSpriteKind || kind == kSpriteKind97) {
    ScriptThread* t = node->timeline();
    if (!t) {
      player_->requestQuit(true);
      return node;
    }
    // The timeline's next frame advance only clears the flag: the whole subtree's from version 10 on.
    if (movie && movie->getSwfVersion() >= kSubtreeSkipVersion)
      ScriptThread::skipNextAdvanceTree(node);
    else
      t->flags |= ScriptThread::kSkipAdvance;
    if (!hooks_->isMarkedPlaying(object)) t->stopPlaying();
  }
  return node;
}

}  // namespace coreplayer
