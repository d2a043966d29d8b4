// Action lists, action contexts and the movie lists that tolerate removal during iteration.
#include "player/movie/timeline/action_list.h"

#include <new>

#include "player/movie/timeline/script_player.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/gc/gc.h"

namespace coreplayer {

namespace {
constexpr uint32_t kCollectedFlags =
    QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize | QZgc::kExactlyTraced;
// Clip events need content of this version or above.
constexpr uint32_t kClipEventVersion = 6;
}  // namespace

bool ActionEntry::gcTrace(QZgc::GC* gc, size_t) {
  target.trace(gc);
  securityContext.trace(gc);
  next.trace(gc);
  function.trace(gc);
  return false;
}

ActionList* ActionList::create(QZgc::GC* gc) {
  return new (gc->alloc(sizeof(ActionList), kCollectedFlags)) ActionList();
}

bool ActionList::gcTrace(QZgc::GC* gc, size_t) {
  first.trace(gc);
  last.trace(gc);
  return false;
}

void ActionList::append(ActionEntry* e) {
  e->next = nullptr;
  if (last)
    last->next = e;
  else
    first = e;
  last = e;
}

void ActionList::queue(MovieHost* player, SwfDataRef* code, int32_t position, ScriptThread* target,
                       int32_t event, QZgc::GCObject* securityContext, QZgc::GCObject* function,
                       int32_t length, void* data) {
  if (locked || !player) return;
  if (target && event != -1) {
    ScriptPlayer* root = target->rootMovie;
    if (!root || root->getSwfVersion() < kClipEventVersion) return;
  }
  if (!securityContext) {
    if (!target) return;
    securityContext = player->legacySecurityContext(target);
    if (!securityContext) return;
  }
  securityContext = player->effectiveSecurityContext(securityContext);
  QZgc::GC* gc = QZgc::GC::current();
  if (!gc) return;
  auto* e = new (gc->alloc(sizeof(ActionEntry), kCollectedFlags)) ActionEntry();
  e->target = target;
  e->securityContext = securityContext;
  e->function = function;
  e->position = e->startPosition = position;
  e->codeData = code;
  e->data = data;
  e->event = event;
  e->lengthLimit = length;
  e->contextFlag = securityContext ? player->securityContextFlag(securityContext) : 0;
  append(e);
}

void ActionList::moveTargetActions(ScriptThread* target, ActionList* destination, bool keepFirst) {
  ActionEntry* prev = nullptr;
  ActionEntry* e = first;
  if (keepFirst && e) {
    prev = e;
    e = e->next;
  }
  while (e) {
    ActionEntry* next = e->next;
    if (e->target.get() == target) {
      if (prev)
        prev->next = next;
      else
        first = next;
      if (last.get() == e) last = prev;
      destination->append(e);
    } else {
      prev = e;
    }
    e = next;
  }
}

void ActionList::prependAll(ActionList* other) {
  if (other == this || !other->first) return;
  other->last->next = first.get();
  if (!last) last = other->last.get();
  first = other->first.get();
  other->clear();
}

void ActionList::clear() {
  first = nullptr;
  last = nullptr;
}

void ActionList::neutralise(ScriptThread* target, bool keepOwnCode) {
  ScriptPlayer* own = target ? target->rootMovie.get() : nullptr;
  SwfDataRef* ownData = own ? own->buffer() : nullptr;
  for (ActionEntry* e = first; e; e = e->next) {
    if (e->target.get() != target) continue;
    if (keepOwnCode && ownData && e->codeData == ownData) continue;
    e->codeData = nullptr;
    e->target = nullptr;
    e->event = -1;
  }
}

int ActionList::count() const {
  int n = 0;
  for (ActionEntry* e = first; e; e = e->next) n++;
  return n;
}

void forgetMovieActions(ActionList* const* lists, int listCount, ScriptThread* movie,
                        ActionContext* innermost) {
  for (int i = 0; i < listCount; i++)
    if (lists[i]) lists[i]->neutralise(movie, false);
  for (ActionContext* c = innermost; c; c = c->previous) c->forgetMovie(movie);
}

ActionContext* ActionContext::create(QZgc::GC* gc) {
  return new (gc->alloc(sizeof(ActionContext), kCollectedFlags)) ActionContext();
}

bool ActionContext::gcTrace(QZgc::GC* gc, size_t) {
  previous.trace(gc);
  actionList.trace(gc);
  thisTimeline.trace(gc);
  target.trace(gc);
  scope.trace(gc);
  return false;
}

void ActionContext::push(ActionContextHost* host, uint32_t registerCount) {
  // A block asks for at most 255 registers; a larger count from damaged code is cut there.
  registerCount = registerCount > 255 ? 255 : registerCount;
  previous = host->innermostContext;
  valueBase = host->stackTop(ActionContextHost::kValueStack);
  valueSlots = 0;
  registerSlots = static_cast<uint8_t>(registerCount);
  registerBase =
      registerCount ? host->reserveStackSlots(ActionContextHost::kRegisterStack, registerCount) : -1;
  host->innermostContext = this;
  host->contextNesting++;
}

void ActionContext::pop(ActionContextHost* host) {
  ActionContext* c = host->innermostContext;
  if (!c) return;
  host->innermostContext = c->previous.get();
  host->contextNesting--;
  for (int stack : {ActionContextHost::kValueStack, ActionContextHost::kRegisterStack}) {
    const int32_t taken =
        stack == ActionContextHost::kValueStack ? static_cast<int32_t>(c->valueSlots) : c->registerSlots;
    if (taken > 0) host->releaseStackSlots(stack, host->stackTop(stack) - taken);
  }
  // The context goes with its collector; what it held is let go now.
  c->previous = nullptr;
  c->actionList = nullptr;
  c->thisTimeline = nullptr;
  c->target = nullptr;
  c->scope = nullptr;
  c->registerBase = -1;
  c->valueSlots = 0;
  c->registerSlots = 0;
  if (!host->innermostContext) host->outermostContextEnded();
}

QZgc::GCObject* ActionContext::scopeObject(ActionContextHost* host) {
  if (!scope && wantsScope) scope = host->createScopeObject();
  return scope;
}

ScriptAtom* ActionContext::registers(ActionContextHost* host) const {
  return registerBase < 0 ? nullptr : host->stackSlot(ActionContextHost::kRegisterStack, registerBase);
}

void ActionContext::forgetMovie(ScriptThread* movie) {
  if (thisTimeline.get() == movie) thisTimeline = nullptr;
  if (target.get() == movie) target = nullptr;
  if (actionList) actionList->neutralise(movie, false);
}

void MovieList::add(ScriptPlayer* movie) {
  movie->movieListIndex = length();
  slots_.push_back(movie);
  live_++;
}

void MovieList::remove(ScriptPlayer* movie) {
  int32_t i = movie->movieListIndex;
  if (slots_.empty() || i <= 0 || i >= length()) return;
  if (slots_[static_cast<size_t>(i)] == movie) {
    slots_[static_cast<size_t>(i)] = nullptr;
    live_--;
  }
}

void MovieList::clear() {
  slots_.clear();
  live_ = 0;
}

void MovieList::beginReverse(MovieListIterator* it) {
  it->position = length() - 1;
  it->next = iterators_;
  iterators_ = it;
}

ScriptPlayer* MovieList::nextReverse(MovieListIterator* it) {
  for (; it->position >= 0; it->position--) {
    if (it->position >= length()) continue;
    if (ScriptPlayer* m = slots_[static_cast<size_t>(it->position)]) {
      it->position--;
      return m;
    }
  }
  return nullptr;
}

void MovieList::endIteration(MovieListIterator* it) {
  for (MovieListIterator** link = &iterators_; *link; link = &(*link)->next) {
    if (*link == it) {
      *link = it->next;
      break;
    }
  }
  it->next = nullptr;
  if (iterators_ || slots_.empty()) return;
  int64_t empty = length() - live_;
  if (empty * 10 / length() <= 2) return;
  size_t to = 0;
  for (ScriptPlayer* m : slots_) {
    if (!m) continue;
    m->movieListIndex = static_cast<int32_t>(to);
    slots_[to++] = m;
  }
  slots_.resize(to);
}

void MovieList::trace(QZgc::GC* gc) const {
  for (ScriptPlayer* m : slots_)
    if (m) gc->markItem(m);
}

LinkedMovieList::~LinkedMovieList() {
  while (head_) {
    Node* next = head_->next;
    QZgc::systemFree(head_);
    head_ = next;
  }
}

bool LinkedMovieList::add(ScriptPlayer* movie) {
  auto* node = static_cast<Node*>(QZgc::systemAlloc(sizeof(Node), 1 | 2));
  if (!node) return false;
  node->movie = movie;
  node->next = head_;
  head_ = node;
  return true;
}

void LinkedMovieList::remove(ScriptPlayer* movie) {
  for (Node** link = &head_; *link; link = &(*link)->next) {
    Node* node = *link;
    if (node->movie != movie) continue;
    for (Iterator* it = iterators_; it; it = it->next)
      if (it->current == node) it->current = node->next;
    *link = node->next;
    QZgc::systemFree(node);
    return;
  }
}

void LinkedMovieList::begin(Iterator* it) {
  it->list = this;
  it->current = head_;
  it->next = iterators_;
  iterators_ = it;
}

ScriptPlayer* LinkedMovieList::next(Iterator* it) {
  if (!it->current) return nullptr;
  ScriptPlayer* m = it->current->movie;
  it->current = it->current->next;
  return m;
}

void LinkedMovieList::end(Iterator* it) {
  for (Iterator** link = &iterators_; *link; link = &(*link)->next) {
    if (*link == it) {
      *link = it->next;
      break;
    }
  }
  it->next = nullptr;
  it->list = nullptr;
}

void LinkedMovieList::trace(QZgc::GC* gc) const {
  for (Node* n = head_; n; n = n->next) gc->markItem(n->movie);
}

}  // namespace coreplayer
