// Loader variants: movies of the ScriptPlayer layout that consume a download in their own way instead of
// parsing it as a movie. Each is created by the core player for one load, receives the pushed bytes, and
// deletes itself when the load completes.
#pragma once

#include <cstdint>

#include "player/movie/timeline/script_player.h"
#include "vm/gc/containers.h"

namespace coreplayer {

class BufferingLoader;

// What a loader variant asks of the player that started it: its entry in the player's loader table, and the
// cross-domain policy service that takes a completed policy download.
class LoaderOwner {
 public:
  virtual ~LoaderOwner() = default;
  virtual void clearLoader(int32_t index) = 0;
  virtual void onPolicyLoaded(BufferingLoader* loader, int32_t status, int32_t index) = 0;
};

// Bytes collected in system memory held by a buffer holder whose owned size (the capacity) is charged to the
// collector as external memory.
struct CollectedBytes {
  QZgc::BufferHolder* holder = nullptr;
  int32_t length = 0;
  int32_t capacity = 0;

  // Appends; grows to (needed + 2049) when the bytes do not fit. A needed size that only an overflowing
  // sum produces aborts as too large.
  void append(QZgc::GC* gc, const uint8_t* data, int32_t count);
  const uint8_t* data() const { return holder ? holder->data : nullptr; }
  void release();
};

// Collects a whole download (a policy file) and hands it to the policy service on completion.
class BufferingLoader : public ScriptPlayer {
 public:
  static BufferingLoader* create(QZgc::GC* gc, MovieHost* player, LoaderOwner* owner, int32_t index);
  ~BufferingLoader() noexcept(false) override;

  void pushStreamData(const uint8_t* data, int32_t length, uint8_t* stop, bool checkSubordinate) override;
  // Clears the loader-table entry, hands the download to the policy service, then deletes this loader.
  void complete(int32_t status);

  const uint8_t* collected() const { return bytes.data(); }
  int32_t collectedLength() const { return bytes.length; }
  int32_t capacity() const { return bytes.capacity; }

  CollectedBytes bytes;
  LoaderOwner* owner;
  int32_t loaderIndex;

 protected:
  BufferingLoader(MovieHost* player, LoaderOwner* owner, int32_t index)
      : ScriptPlayer(player), owner(owner), loaderIndex(index) {}
};

// Counts the bytes pushed and forwards them to the ordinary movie path.
class CountingLoader : public ScriptPlayer {
 public:
  static CountingLoader* create(QZgc::GC* gc, MovieHost* player);

  void pushStreamData(const uint8_t* data, int32_t length, uint8_t* stop, bool checkSubordinate) override;
  void setUserWord(uintptr_t word) { userWord = word; }
  // Deletes this loader.
  void complete(int32_t status);

  int64_t totalPushed = 0;
  uintptr_t userWord = 0;

 protected:
  explicit CountingLoader(MovieHost* player) : ScriptPlayer(player) {}
};

}  // namespace coreplayer
