// Clip actions: the blocks of first-engine bytecode that a PlaceObject tag attaches to a movie clip, one
// record per set of events. `ClipActions` keeps a timeline's blocks (pointers into the movie's tag data,
// owning nothing), finds the records an event selects and hands their action bytes to a sink that queues
// them; the per-frame mask keeps frame events to one dispatch per frame. Which list runs the actions, and
// when, is the player's.
#pragma once

#include <cstdint>
#include <type_traits>

namespace coreplayer {

// The event bits of clip actions; bit k is the event whose handler name has index k.
enum ClipEvent : uint32_t {
  kClipEventLoad = 0x1,
  kClipEventEnterFrame = 0x2,
  kClipEventUnload = 0x4,
  kClipEventMouseMove = 0x8,
  kClipEventMouseDown = 0x10,
  kClipEventMouseUp = 0x20,
  kClipEventKeyDown = 0x40,
  kClipEventKeyUp = 0x80,
  // 0x100 data: kClipEventData of the movie code (script_player.h).
  kClipEventInitialize = 0x200,
  kClipEventPress = 0x400,
  kClipEventRelease = 0x800,
  kClipEventReleaseOutside = 0x1000,
  kClipEventRollOver = 0x2000,
  kClipEventRollOut = 0x4000,
  kClipEventDragOver = 0x8000,
  kClipEventDragOut = 0x10000,
  kClipEventKeyPress = 0x20000,
  kClipEventConstruct = 0x40000,
  kClipEventChanged = 0x80000,
  kClipEventScroller = 0x100000,
  kClipEventLoadStart = 0x200000,
};
// Dispatched at most once per frame.
constexpr uint32_t kFrameClipEvents = 0x40307;
constexpr uint32_t kInputClipEvents = 0x3BFCF8;

// The index 0..21 of a single event bit, -1 for anything else (0, several bits, bits past 0x200000).
int32_t eventIndexOf(uint32_t event);

// The events a timeline has dispatched in the present frame.
struct ClipEventMask {
  // A frame event already in the mask; an input event is never done.
  static bool isDone(uint32_t mask, uint32_t event) { return (event & kFrameClipEvents) && (mask & event); }
  static void add(uint32_t* mask, uint32_t event) { *mask |= event; }
};

// What a dispatch hands on.
class ClipActionSink {
 public:
  virtual ~ClipActionSink() = default;
  // Queues `length` action bytes at `actions` (at `offset` within the movie's data, running to the block's
  // end) on the player's action list `list` (0 first, 2 third, 3 fourth), or on the caller's own target
  // list when it has one. False when there is no such list; the record still counts as matched.
  virtual bool queueClipActions(int32_t list, const uint8_t* actions, int32_t offset, int32_t length) = 0;
  // Malformed clip-action data: the player quits the movie.
  virtual void requestQuit() = 0;
};

struct ClipActionBlock {
  const uint8_t* tagData = nullptr;  // the clip actions within the tag
  const uint8_t* records = nullptr;  // the first record
  int32_t length = 0;                // bytes from `records` to the end of the tag
  uint32_t allEvents = 0;            // the union of its records' events
  int32_t offset = 0;                // position of `records` within the movie's data
  ClipActionBlock* next = nullptr;
};

class ClipActions {
 public:
  // The movie whose tag data the blocks point into (opaque here) and the security context the actions run
  // in: borrowed, the owning timeline keeps them and clears them (`clear`) before they go.
  void setMovie(void* movie) { movie_ = movie; }
  void* movie() const { return movie_; }
  void* securityContext() const { return securityContext_; }

  // Takes the clip actions of a PlaceObject tag: `data` starts at the clip actions (the reserved word, then
  // the all-events flags, 16 bits below version 6 and 32 from 6 on) and runs `length` bytes to the tag's
  // end; `dataOffset` is its position within the movie's data. The embedded block becomes the head, set
  // from this tag. Nothing happens without a movie, and truncated flags leave the record as it was.
  void addFromTag(const uint8_t* data, int32_t length, int32_t dataOffset, int32_t version,
                  void* securityContext);

  // Queues, through `sink`, the action bytes of every record that `event` (one bit) selects; a key-press
  // record matches a key-press event only for its own key code. `useFourthList` sends the actions to list
  // 3 instead of 2 (initialize always goes to list 0). Answers whether any record matched. Malformed data
  // (a read past the block, a negative or too large size) asks the sink to quit and stops.
  bool dispatch(uint32_t event, uint8_t keyCode, bool useFourthList, ClipActionSink& sink) const;

  // Whether `actions` belong to these clip actions: kinds 0 and 2 always do, other kinds but -1 never; for
  // -1, whether a load or unload record's action bytes start exactly at `actions`.
  bool ownsAction(const uint8_t* actions, int32_t kind, ClipActionSink& sink) const;

  // Points the blocks at the movie's data as it lies now (a movie buffer moves when it grows); a block that
  // no longer fits within `length` bytes is dropped, so a dispatch never reads past the data.
  void rebase(const uint8_t* data, int32_t length);
  // The record of a duplicated clip: the source's movie, context, version and block, in a block of its own.
  void copyFrom(const ClipActions& source);

  uint32_t eventsUnion() const;
  int32_t version() const { return version_; }
  const ClipActionBlock* head() const { return head_; }

  // Drops the movie, the context and the blocks (the owner is going).
  void clear();

 private:
  // Walks a block's records; `visit` gets (flags, key code or -1, action start, action length) and answers
  // true to stop. False after malformed data (quit requested).
  template <typename Visit>
  bool walk(const ClipActionBlock& block, ClipActionSink& sink, Visit&& visit) const;

  ClipActionBlock* head_ = nullptr;
  ClipActionBlock* tail_ = nullptr;
  void* movie_ = nullptr;
  void* securityContext_ = nullptr;
  ClipActionBlock embedded_;
  int32_t version_ = 0;
};

// A timeline keeps its record in plain memory that it frees without running a destructor.
static_assert(std::is_trivially_destructible_v<ClipActions>);

}  // namespace coreplayer
