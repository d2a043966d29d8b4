// ArrayList: the player's growable array of pointers (system memory). Out-of-range indexes answer null or 0
// and change nothing. ScriptPlayerHandle: a counted record through which objects the collector does not trace
// (requests, security records, the debugger) refer to a movie; it outlives the movie and then reads null.
#pragma once

#include <cstdint>

namespace coreplayer {

class ScriptPlayer;

class ArrayList {
 public:
  ArrayList();
  ~ArrayList();
  ArrayList(const ArrayList&) = delete;
  ArrayList& operator=(const ArrayList&) = delete;

  // Grows the storage to hold at least n items: max(n, capacity * 7 / 4) + 8, rounded down to a multiple of
  // 8. A negative or overflowing size aborts as too large an allocation.
  void reserve(int32_t n);
  void* get(int32_t index) const;
  // The old item; null and no change outside 0 .. count - 1.
  void* set(int32_t index, void* item);
  int32_t indexOf(const void* item) const;
  // 1 after inserting at index (0 .. count), 0 outside that range.
  int32_t insertAt(int32_t index, void* item);
  int32_t add(void* item);
  void* removeAt(int32_t index);

  int32_t size() const { return count_; }
  int32_t capacity() const { return capacity_; }

 private:
  int32_t count_ = 0;
  int32_t capacity_ = 0;
  void** items_ = nullptr;
};

struct ScriptPlayerHandle {
  ScriptPlayer* movie = nullptr;
  int32_t count = 0;  // holders; the movie is one of them while it lives

  static ScriptPlayerHandle* create(ScriptPlayer* movie);
  // Takes a reference; returns the handle.
  ScriptPlayerHandle* retain() {
    count++;
    return this;
  }
  // Drops a reference: null when it was the last (the handle is freed), otherwise the handle.
  static ScriptPlayerHandle* release(ScriptPlayerHandle* handle);
};

}  // namespace coreplayer
