// Deferred legacy actions and the movie lists of the core player. Actions that tags, buttons and clip events
// ask for are queued on action lists (collected) and run by the core player at fixed points of a frame. A
// movie that goes away has its entries neutralised in place, so that a list being run never holds a dangling
// target. The two movie lists tolerate removals during iteration: the indexed list leaves a null slot and
// compacts once no iteration is open; the linked lists move their registered iterators off a removed node.
#pragma once

#include <cstdint>
#include <vector>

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
  // Neutralises the target's entries in place; with keepOwnCode those whose code lies in the target's own
  // movie data stay.
  void neutralise(ScriptThread* target, bool keepOwnCode);
  int count() const;

  QZgc::GCMember<ActionEntry> first;
  QZgc::GCMember<ActionEntry> last;
  bool locked = false;

 private:
  ActionList() = default;
  void append(ActionEntry* e);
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

// The core player's four action lists (init actions, load actions, main, fourth) and its movie lists: the
// part of forgetting a movie that these own.
void forgetMovieActions(ActionList* const* lists, int listCount, ScriptThread* movie);

}  // namespace coreplayer
