// Loader variants: movies of the ScriptPlayer layout that consume a download in their own way instead of
// parsing it as a movie. Each is created by the core player for one load, receives the pushed bytes, and
// deletes itself when the load completes.
#pragma once

#include <cstdint>
#include <string>

#include "legacy/object/script_atom.h"
#include "player/movie/timeline/script_player.h"
#include "vm/gc/containers.h"

namespace coreplayer {

class BufferingLoader;
class ScriptObject;

// The input of a legacy NetStream that a StreamFeedLoader feeds.
class FedStream {
 public:
  virtual ~FedStream() = default;
  // The request the bytes come from and the security context that goes with it, taken on before bytes.
  virtual void setSource(const std::string& url, QZgc::GCObject* securityContext) = 0;
  // Appends downloaded bytes; null bytes with a length of 0 mark the end of the data.
  virtual void pushBytes(const uint8_t* bytes, int32_t length, uintptr_t userWord) = 0;
};

// What a loader variant asks of the player that started it: its entry in the player's loader table, the
// cross-domain policy service that takes a completed policy download, the streams attached to legacy
// NetStream objects with the security contexts of URLs, the debugger's list of loaded objects, and the
// player's current-loader fields and pending requests.
class LoaderOwner {
 public:
  virtual ~LoaderOwner() = default;
  virtual void clearLoader(int32_t index) = 0;
  virtual void onPolicyLoaded(BufferingLoader* loader, int32_t status, int32_t index) = 0;
  // The stream attached to a legacy NetStream object, or null.
  virtual FedStream* attachedStream(ScriptObject* object) { return nullptr; }
  // The security context of url in the current context's sandbox (null when there is none).
  virtual QZgc::GCObject* contextForUrl(const std::string& url) { return nullptr; }
  virtual void noteLoadedObject(ScriptPlayer* movie) {}
  virtual void noteLoadedBytes(const uint8_t* bytes, int32_t length, ScriptPlayer* movie) {}
  // Finishes the load of a movie whose bytes are all there and lets the player start it.
  virtual void finishLoadedMovie(ScriptPlayer* movie) {}
  // Puts the player's defaults back into its current-loader fields that name loader.
  virtual void unlinkLoader(ScriptPlayer* loader) {}
  // Cancels and releases the pending asynchronous request with the sequence number (none: nothing).
  virtual void cancelRequest(int32_t sequence) {}
};

// Legacy object kind of a NetStream object.
constexpr uint8_t kLegacyNetStreamKind = 16;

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

// Feeds a download into the NetStream attached to its target, a legacy NetStream object. Before bytes are
// handed over, the stream takes on the request's URL and the security context of that URL, so that what
// the stream plays is judged by where it came from.
class StreamFeedLoader : public ScriptPlayer {
 public:
  static StreamFeedLoader* create(QZgc::GC* gc, MovieHost* player, LoaderOwner* owner, ScriptAtom target,
                                  uintptr_t userWord);
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  void pushStreamData(const uint8_t* data, int32_t length, uint8_t* stop, bool checkSubordinate) override;
  // The data hook: the context hand-over, then the bytes to the stream.
  void dataHook(const uint8_t* data, int32_t length);
  // Tells the stream the data ended, then deletes this loader.
  void complete(int32_t status);

  // The context of the request; the hand-over happens only while there is one and it is not closed.
  void setSecurityContext(QZgc::GCObject* context) { securityContext = context; }
  QZgc::GCMember<QZgc::GCObject> securityContext;
  bool contextClosed = false;
  LoaderOwner* owner;
  uintptr_t userWord;

 protected:
  StreamFeedLoader(MovieHost* player, LoaderOwner* owner, ScriptAtom target, uintptr_t userWord);

 private:
  // The stream of the target while the target is a NetStream object that has one.
  FedStream* targetStream() const;
  ScriptAtom target_;
};

// Buffers a download for an attached movie; on completion the debugger hears of the object (and, when
// asked, its bytes), a movie whose bytes are all there is finished and started, and the request ends.
class AttachedObjectLoader : public ScriptPlayer {
 public:
  // Completion status bit: report the buffered bytes to the debugger.
  static constexpr int32_t kReportLoadedBytes = 1;

  static AttachedObjectLoader* create(QZgc::GC* gc, MovieHost* player, LoaderOwner* owner,
                                      ScriptPlayer* attached, int32_t sequence);
  ~AttachedObjectLoader() noexcept(false) override;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  void pushStreamData(const uint8_t* data, int32_t length, uint8_t* stop, bool checkSubordinate) override;
  void complete(int32_t status);

  CollectedBytes bytes;
  QZgc::GCMember<ScriptPlayer> attachedMovie;
  LoaderOwner* owner;
  int32_t sequence;
  bool done = false;

 protected:
  AttachedObjectLoader(MovieHost* player, LoaderOwner* owner, ScriptPlayer* attached, int32_t sequence)
      : ScriptPlayer(player), owner(owner), sequence(sequence) {
    attachedMovie = attached;
  }
};

}  // namespace coreplayer
