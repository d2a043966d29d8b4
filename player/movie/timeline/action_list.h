// Deferred legacy actions and the movie lists of the core player. Actions that tags, buttons and clip events
// ask for are queued on action lists (collected) and run by the core player at fixed points of a frame. A
// movie that goes away has its entries neutralised in place, so that a list being run never holds a dangling
// target. Each block that runs does so inside an action context, which holds its register window on the
// player's stacks and the timelines it runs for. The two movie lists tolerate removals during iteration: the
// indexed list leaves a null slot and compacts once no iteration is open; the linked lists move their
// registered iterators off a removed node.
#pragma once

#include <cstdint>
#include <vector>

#include "player/movie/timeline/place_object.h"

#include "vm/gc/gc_member.h"
#include "vm/gc/gc_object.h"

namespace coreplayer {

class MovieHost;
class ScriptPlayer;
class ScriptThread;
struct SwfDataRef;

// One queued block: its code is a position in a movie's data block (the buffer may move as it grows).
class ActionEntry : public QZgc::GCObject {
 public:
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;
  bool neutralised() const { return codeData == nullptr; }

  QZgc::GCMember<ScriptThread> target;             // null when neutralised
  QZgc::GCMember<QZgc::GCObject> securityContext;  // the context the code runs under
  QZgc::GCMember<ActionEntry> next;
  QZgc::GCMember<QZgc::GCObject> function;  // a script function instead of code, may be null
  int32_t position = 0;
  int32_t startPosition = 0;
  SwfDataRef* codeData = nullptr;  // null when neutralised
  void* data = nullptr;
  uint32_t reserved = 0;
  int32_t event = -1;  // -1 a plain action block, else the clip-event index
  int32_t lengthLimit = 0x7FFFFFFF;
  uint8_t contextFlag = 0;
};

class ActionList : public QZgc::GCObject {
 public:
  static ActionList* create(QZgc::GC* gc);
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  // Appends a block for `target` (see action_list.cpp for when nothing is queued). `code` is the data block
  // holding the block at `position`; `event` is -1 for a plain block.
  void queue(MovieHost* player, SwfDataRef* code, int32_t position, ScriptThread* target, int32_t event,
             QZgc::GCObject* securityContext, QZgc::GCObject* function, int32_t length, void* data);
  // Moves the target's entries, in order, to the end of `destination`; with keepFirst the first entry
  // stays even when it is the target's.
  void moveTargetActions(ScriptThread* target, ActionList* destination, bool keepFirst);
  // Moves all of other's entries in front of this list's; other becomes empty.
  void prependAll(ActionList* other);
  void clear();
  // Appends an entry taken off another list.
  void append(ActionEntry* e);
  // Neutralises the target's entries in place; with keepOwnCode those whose code lies in the target's own
  // movie data stay.
  void neutralise(ScriptThread* target, bool keepOwnCode);
  int count() const;

  QZgc::GCMember<ActionEntry> first;
  QZgc::GCMember<ActionEntry> last;
  bool locked = false;

 private:
  ActionList() = default;
};

class ActionContext;

// What action contexts need of the player: its innermost context and nesting count (kept where the player's
// collector sees them), its two script stacks (0 the value stack, 1 the register stack), the scope objects it
// makes, and the end of the outermost context.
class ActionContextHost {
 public:
  static constexpr int kValueStack = 0;
  static constexpr int kRegisterStack = 1;

  virtual ~ActionContextHost() = default;
  virtual int32_t stackTop(int stack) = 0;
  // Reserves `count` slots (undefined) on top of the stack; answers their base index.
  virtual int32_t reserveStackSlots(int stack, uint32_t count) = 0;
  // Lowers the stack's top to `top` (never raises it); the slots above are reset to undefined.
  virtual void releaseStackSlots(int stack, int32_t top) = 0;
  // The slot at an index below the top, null past it.
  virtual ScriptAtom* stackSlot(int stack, int32_t index) = 0;
  // A new legacy object for a context's scope (an activation object), null when the player has none.
  virtual QZgc::GCObject* createScopeObject() { return nullptr; }
  // No context remains: the player reaps what became unreferenced during the blocks.
  virtual void outermostContextEnded() {}

  ActionContext* innermostContext = nullptr;
  int32_t contextNesting = 0;
};

// The record of one running legacy action block: its register window on the register stack, where its
// values start on the value stack, the context it interrupted, the action list of the blocks it enters and
// the timelines it runs for (cleared when their movie goes away, so a running block never reaches a dead
// timeline). Contexts nest; the host keeps the innermost.
class ActionContext : public QZgc::GCObject {
 public:
  static ActionContext* create(QZgc::GC* gc);
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  // Makes this the host's innermost context, with `registerCount` registers on the register stack.
  void push(ActionContextHost* host, uint32_t registerCount);
  // The host's innermost context ends: the previous one becomes innermost, and the slots the context took
  // are given back on both stacks.
  static void pop(ActionContextHost* host);
  // The scope object, made on first use when the context asks for one.
  QZgc::GCObject* scopeObject(ActionContextHost* host);
  // The first register, null without registers.
  ScriptAtom* registers(ActionContextHost* host) const;
  // The movie goes away: the timelines that are the movie are cleared and its entries of the context's own
  // list neutralised.
  void forgetMovie(ScriptThread* movie);

  int32_t registerBase = -1;  // on the register stack; -1 without registers
  int32_t valueBase = 0;      // on the value stack
  QZgc::GCMember<ActionContext> previous;
  QZgc::GCMember<ActionList> actionList;
  QZgc::GCMember<ScriptThread> thisTimeline;
  QZgc::GCMember<ScriptThread> target;
  QZgc::GCMember<QZgc::GCObject> scope;
  uint32_t valueSlots = 0;    // taken from the value stack
  uint8_t registerSlots = 0;  // taken from the register stack
  uint8_t wantsScope = 1;
  // The version of the running code (the legacy engine's version rules follow it), and the mark of code
  // from a movie of version 4 or earlier.
  int32_t version = 0;
  bool version4 = false;
  // How the context was entered: 2 by a construct call, 1 by another call, 0 not by a call.
  uint8_t mode = 0;

 private:
  ActionContext() = default;
};

// A block's context for the extent of a C++ scope: pushed at construction, popped however the scope ends
// (a script error or the fatal unwind included), so nested blocks always end in order.
class ActionContextScope {
 public:
  ActionContextScope(ActionContextHost* host, ActionContext* context, uint32_t registerCount) : host_(host) {
    context->push(host, registerCount);
  }
  ~ActionContextScope() { ActionContext::pop(host_); }
  ActionContextScope(const ActionContextScope&) = delete;
  ActionContextScope& operator=(const ActionContextScope&) = delete;

 private:
  ActionContextHost* host_;
};

// A reverse iterator of the indexed movie list, registered while it is open.
struct MovieListIterator {
  int32_t position = -1;
  MovieListIterator* next = nullptr;
};

// The indexed movie list: each movie remembers its slot (ScriptPlayer::movieListIndex); a removed movie
// leaves a null slot, and the list is compacted when the last iteration ends and at least three tenths of
// the slots are empty. Slot 0 (the root movie) is never removed. Its owner traces it.
class MovieList {
 public:
  void add(ScriptPlayer* movie);
  void remove(ScriptPlayer* movie);
  void clear();
  void beginReverse(MovieListIterator* it);
  ScriptPlayer* nextReverse(MovieListIterator* it);
  void endIteration(MovieListIterator* it);
  void trace(QZgc::GC* gc) const;

  int32_t length() const { return static_cast<int32_t>(slots_.size()); }
  int32_t liveCount() const { return live_; }
  ScriptPlayer* at(int32_t i) const { return slots_[static_cast<size_t>(i)]; }

 private:
  std::vector<ScriptPlayer*> slots_;
  int32_t live_ = 0;
  MovieListIterator* iterators_ = nullptr;
};

// A linked movie list with registered forward iterators; nodes from the system allocator.
class LinkedMovieList {
 public:
  struct Node {
    ScriptPlayer* movie;
    Node* next;
  };
  struct Iterator {
    LinkedMovieList* list = nullptr;
    Node* current = nullptr;
    Iterator* next = nullptr;
  };

  LinkedMovieList() = default;
  LinkedMovieList(const LinkedMovieList&) = delete;
  LinkedMovieList& operator=(const LinkedMovieList&) = delete;
  ~LinkedMovieList();

  bool add(ScriptPlayer* movie);  // false when out of memory
  void remove(ScriptPlayer* movie);
  void begin(Iterator* it);
  ScriptPlayer* next(Iterator* it);  // null at the end
  void end(Iterator* it);
  void trace(QZgc::GC* gc) const;

 private:
  Node* head_ = nullptr;
  Iterator* iterators_ = nullptr;
};

// The part of forgetting a movie that the action lists and contexts own: the movie's entries of the player's
// lists (init actions, load actions, main, fourth) are neutralised, and so are those of every context from
// the innermost outwards, whose timelines that are the movie are cleared.
void forgetMovieActions(ActionList* const* lists, int listCount, ScriptThread* movie,
                        ActionContext* innermost = nullptr);

}  // namespace coreplayer
