// The native halves of vexil.net::NetStream: the class object (`NetStreamClass`) and the instances
// (`NetStreamObject`, a bridge object over its legacy twin of class 2101, whose dispatcher does the work).
// The twin holds the stream's core, a `ScriptNetStreamCore`: its status events become "netStatus" events of
// the script object, and the data messages at the play position call the methods of its client. Header only
// apart from the natives' library, so that the platform library's generated tables see the complete types.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/video/stream/net_stream_core.h"
#include "net/rtmp/bridge/avm1_bridge.h"
#include "vm/core/class_closure.h"
#include "vm/gc/gc_member.h"

namespace coreplayer {

class NetStreamObject;

class NetStreamClass : public korvex::ClassClosure {
 public:
  explicit NetStreamClass(korvex::VTable* cvtable) : korvex::ClassClosure(cvtable) {}
};

// The core of a stream that a script object made.
class ScriptNetStreamCore final : public NetStreamCore {
 public:
  using NetStreamCore::NetStreamCore;
  bool raiseStatus(const char* code, const char* level, const std::string& description) override;
  bool raiseStatusWithNumber(const char* code, const char* name, double value) override;
  bool raiseStatusInfo(ScriptObject* info) override;
  bool callClientHandler(const std::string& name, const ScriptAtom* args, int32_t argc,
                         ScriptAtom* result) override;
  bool updateFrame() override;
  void postRenderState(SObject* node, bool accelerated) override;
  // The client's onMetaData gets a script Object with the three values.
  void deliverPlatformMetaData(double duration, int32_t width, int32_t height) override;
  // Content of version 12 or later: the client's onPlayStatus with the play-complete object, then a
  // "mediaTypeData" NetDataEvent naming it.
  void signalPlayComplete() override;
  // A new Object with "level" "status" and "code" "NetStream.Play.Complete".
  korvex::ScriptObject* playCompleteObject();
  // The connection goes (closed, or the player ends): the stream goes with it, and its script object's
  // later calls find no stream (Error 2154).
  void dropConnectionStreams() override;

  // The value of the stored onMetaData or onXMPData copy (the message named `name` with one value), or
  // null.
  korvex::Atom storedValue(const std::vector<uint8_t>& copy, const char* name);

  // The script object, null once it has gone.
  NetStreamObject* owner = nullptr;

 private:
  // Delivers the data messages whose time the play position reached; a play-complete message waits for
  // the stream's stop.
  void deliverDueData();
  // The preload pump: the next data message of a stream that preloads, the end marker ending the preload
  // with onPlayStatus; false when none is queued.
  bool preloadNext();
  static constexpr int32_t kPreloadMessagesPerFrame = 17;
  // How long (ms of player time) a data message of a stream without a buffer waits for its sound to reach
  // its time while the sound makes no progress.
  static constexpr int64_t kDirectDataWaitMs = 500;
  void deliverData(const RtmpMessage& message);
  // Reads up to `limit` values of the stream's encoding; a malformed one ends the reading.
  void readValues(const uint8_t* bytes, int32_t length, int32_t limit,
                  const std::function<void(korvex::Atom)>& each);

  std::unique_ptr<RtmpMessage> heldComplete_;
};

class NetStreamObject : public AVM1BridgeObject {
 public:
  NetStreamObject(korvex::VTable* vtable, korvex::ScriptObject* delegate);
  ~NetStreamObject() override;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  // A callback addressed to the object itself goes to its client when one is set.
  bool invokeScriptCallback(const char* name, const ScriptAtom* args, int32_t argc,
                            korvex::ScriptObject* target, ScriptAtom* result) override;

  // The core the twin holds, or null; the object deletes it when it goes.
  ScriptNetStreamCore* streamCore() const;
  void bindCore(ScriptNetStreamCore* core) { core_ = core; }
  korvex::ScriptObject* clientOrSelf() { return client ? client.get() : this; }

  QZgc::RCMember<korvex::ScriptObject> client;
  uint32_t encoding = 3;

 private:
  ScriptNetStreamCore* core_ = nullptr;
};

// A weak instance procedure, so that an executable without the NetStream natives still links and its
// NetStream instances are plain event dispatchers.
[[gnu::weak]] korvex::ScriptObject* createNetStreamInstance(korvex::ScriptObject* classObject);

}  // namespace coreplayer
