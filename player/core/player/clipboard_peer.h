// The platform clipboard behind a script Clipboard, as the player sees it: the object holds the data of the
// formats the platform knows, while the script natives decide who may read and write it. The player's
// component factory makes one per Clipboard (kind 1, private) and the general clipboard's (kind 0); the
// platform's lives with the event natives, which replace the core's weak maker whenever they are linked.
#pragma once

#include <cstdint>
#include <memory>

#include "vm/core/atom.h"

namespace korvex {
class ArrayObject;
class ScriptObject;
class String;
}  // namespace korvex

namespace coreplayer {

class ClipboardPeer {
 public:
  // The general clipboard, under the access rules; a clipboard of a script or a drag, exempt from them.
  static constexpr int32_t kGeneral = 0;
  static constexpr int32_t kPrivate = 1;

  explicit ClipboardPeer(int32_t kind) : kind_(kind) {}
  virtual ~ClipboardPeer() = default;
  ClipboardPeer(const ClipboardPeer&) = delete;
  ClipboardPeer& operator=(const ClipboardPeer&) = delete;

  int32_t kind() const { return kind_; }
  // Set while the platform runs one of the clipboard's own callbacks (a deferred handler, the release of
  // deferred data): a clear then changes nothing.
  bool inCallback = false;
  bool alive = true;
  bool canReadContents = true;
  bool canWriteContents = true;

  virtual bool supportsFilePromise() { return false; }
  virtual korvex::ArrayObject* filePromiseList() { return nullptr; }
  virtual void putFilePromiseList(korvex::ArrayObject*) {}
  virtual korvex::ArrayObject* formats() = 0;
  virtual void clear() = 0;
  virtual void clearData(korvex::String* format) = 0;
  // Runs the data handlers that still owe their data, before the clipboard goes.
  virtual void releaseDeferredData() {}
  virtual korvex::Atom getObjectReference(korvex::String*) { return korvex::kUndefinedAtom; }
  virtual void putObjectReference(korvex::String*, korvex::Atom) {}
  virtual korvex::ScriptObject* getByteArray(korvex::String*) { return nullptr; }
  virtual void putByteArray(korvex::String*, korvex::ScriptObject*) {}
  virtual korvex::String* getString() = 0;
  virtual void putString(korvex::String* text) = 0;
  virtual korvex::String* getHTML() { return nullptr; }
  virtual void putHTML(korvex::String*) {}
  virtual korvex::ScriptObject* getRTF() { return nullptr; }
  virtual void putRTF(korvex::ScriptObject*) {}
  virtual void setHandler(korvex::String* format, korvex::ScriptObject* handler) = 0;
  virtual korvex::String* getURL() { return nullptr; }
  virtual void putURL(korvex::String*) {}
  virtual korvex::ScriptObject* getBitmapData() { return nullptr; }
  virtual void putBitmapData(korvex::ScriptObject*) {}
  virtual korvex::ArrayObject* getFileList() { return nullptr; }
  virtual void putFileList(korvex::ArrayObject*) {}

 private:
  int32_t kind_;
};

// The platform clipboard of the script object `clipboard`; none where no platform clipboard is linked.
std::unique_ptr<ClipboardPeer> createClipboardPeer(korvex::ScriptObject* clipboard, int32_t kind);

}  // namespace coreplayer
