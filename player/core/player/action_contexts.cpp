// The core player's side of queued legacy actions: the pass that hands each queued block to the interpreter
// inside an action context, the player's two script stacks as the contexts see them, the security contexts
// of queued code, and the part of forgetting a movie that the lists and contexts own.
#include <utility>

#include "player/core/legacy/legacy_bridge.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_parts.h"
#include "player/movie/timeline/script_player.h"
#include "player/movie/timeline/script_thread.h"
#include "vm/gc/gc.h"

namespace coreplayer {

namespace {

// Contexts that defer to the root movie's do so only for a root of content above this version.
constexpr int32_t kDeferToRootAbove = 6;

// Takes the list's first entry off the list.
ActionEntry* takeFirst(ActionList* list) {
  ActionEntry* e = list->first;
  if (!e) return nullptr;
  list->first = e->next.get();
  if (!list->first) list->last = nullptr;
  e->next = nullptr;
  return e;
}

}  // namespace

void CorePlayer::processActions() {
  // After the teardown the lists are gone.
  if (!actionLists_[2] || !actionLists_[3] || actionPassRunning_) return;
  // While a debugger is connected the pass runs on the actions worker, so that a stop in the debugger can
  // hand control back to this thread (the worker's own pass runs here, on its thread).
  if (globals->actionsWorkerThreaded && actionsWorker_ && debugger && debugger->isActive() &&
      !actionsWorker_->isWorkerThread() && !actionsWorker_->busy()) {
    actionsWorker_->runOnWorker(0);
    return;
  }
  runActionPass();
  clearActionLists();
}

void CorePlayer::runActionPass() {
  actionPassRunning_ = true;
  struct Done {
    bool* flag;
    ~Done() { *flag = false; }
  } done{&actionPassRunning_};
  // Init actions first, then the load actions of new clips, then the main list, which the fourth list joins
  // at its end. An entry leaves its list before it runs: what its block queues runs in this pass.
  while (actionLists_[2] && actionLists_[3]) {
    actionLists_[3]->prependAll(actionLists_[2]);
    std::swap(actionLists_[2], actionLists_[3]);
    runListsOnce();
    bool more = false;
    for (ActionList* list : actionLists_) more |= list && list->first;
    if (!more) break;
  }
}

void CorePlayer::runListsOnce() {
  for (int i : {0, 1, 2}) {
    while (ActionList* list = actionLists_[i]) {
      ActionEntry* e = takeFirst(list);
      if (!e) break;
      // A neutralised entry has lost its target; a handler call of a clip event has a target and no code.
      ScriptThread* target = e->target;
      if (!target) continue;
      ActionContext* context = ActionContext::create(gc);
      context->thisTimeline = target;
      context->target = target;
      // The running entry sits on the context's own list, where forgetting its movie neutralises it too.
      context->actionList = ActionList::create(gc);
      context->actionList->append(e);
      LegacySecurityContext* record = LegacySecurityContext::from(e->securityContext.get());
      ScriptPlayer* root = target->rootMovie;
      context->version = record ? record->contentVersion
                         : root ? static_cast<int32_t>(root->getSwfVersion())
                                : 0;
      ActionContextScope scope(this, context, 0);
      QZgc::GCObject* saved = currentSecurityContext;
      setCurrentSecurityContext(e->securityContext.get());
      struct Restore {
        CorePlayer* player;
        QZgc::GCObject* context;
        ~Restore() { player->setCurrentSecurityContext(context); }
      } restore{this, saved};
      runActionBlock(*e, context);
    }
  }
}

ActionScriptStack* CorePlayer::contextStack(int stack) const {
  LegacyBridge* bridge = legacyBridge_.get();
  if (!bridge) return nullptr;
  return stack == kRegisterStack ? &bridge->registerStack() : &bridge->actionStack();
}

int32_t CorePlayer::stackTop(int stack) {
  ActionScriptStack* s = contextStack(stack);
  return s ? static_cast<int32_t>(s->depth()) : 0;
}

int32_t CorePlayer::reserveStackSlots(int stack, uint32_t count) {
  ActionScriptStack* s = contextStack(stack);
  return s ? static_cast<int32_t>(s->allocSlice(count)) : -1;
}

void CorePlayer::releaseStackSlots(int stack, int32_t top) {
  if (ActionScriptStack* s = contextStack(stack)) s->truncate(top < 0 ? 0 : static_cast<size_t>(top));
}

ScriptAtom* CorePlayer::stackSlot(int stack, int32_t index) {
  ActionScriptStack* s = contextStack(stack);
  if (!s || index < 0 || static_cast<size_t>(index) >= s->depth()) return nullptr;
  return &s->at(static_cast<size_t>(index));
}

QZgc::GCObject* CorePlayer::createScopeObject() {
  LegacyBridge* bridge = legacyBridge_.get();
  if (!bridge) return nullptr;
  ScriptObject* scope = bridge->createScriptObject();
  if (scope) scope->isActivation = true;
  return scope;
}

void CorePlayer::outermostContextEnded() {
  // What the blocks left without references goes now, unless the debugger holds the script in a break.
  if (debugger && debugger->isSuspended()) return;
  if (gc) gc->reapZeroCountTable(true);
}

QZgc::GCObject* CorePlayer::legacySecurityContext(ScriptThread* t) {
  return t ? movieSecurityContext(t->rootMovie.get()) : nullptr;
}

QZgc::GCObject* CorePlayer::effectiveSecurityContext(QZgc::GCObject* context) {
  LegacySecurityContext* record = LegacySecurityContext::from(context);
  if (!record || !record->deferToRoot || singleContextMode) return context;
  LegacySecurityContext* root = securityRecords.forMovie(gc, rootMovie_);
  if (root && root->contentVersion > kDeferToRootAbove && root->sameDomain(record)) return root;
  return context;
}

uint8_t CorePlayer::securityContextFlag(QZgc::GCObject* context) {
  LegacySecurityContext* record = LegacySecurityContext::from(context);
  return record ? record->deferToRoot : 0;
}

void CorePlayer::forgetMovie(ScriptPlayer* movie) {
  forgetMovieActions(actionLists_, 4, movie, innermostContext);
  securityRecords.forget(movie);
  if (security_) security_->forgetMovie(movie);
  if (debugger) debugger->movieDestroyed(movie);
}

}  // namespace coreplayer
