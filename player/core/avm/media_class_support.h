// The support objects behind the static sides of the script Camera and Microphone classes: they turn the
// legacy camera and microphone objects of the player's device managers into script objects, list the device
// names and answer support and permission. A toplevel keeps one of each for its class objects, made on first
// use by its component factory (the toplevel's own, else the player's). The main player's live with the media
// natives, which replace the core's weak makers whenever they are linked; a worker's factory makes the worker
// Camera support, which knows no camera.
#pragma once

#include <cstdint>
#include <memory>

#include "legacy/object/script_atom.h"
#include "player/core/avm/player_toplevel.h"
#include "vm/core/class_closure.h"

namespace korvex {
class ArrayObject;
class ScriptObject;
class String;
}  // namespace korvex

namespace coreplayer {

class CameraClassImpl {
 public:
  explicit CameraClassImpl(korvex::ClassClosure* owner) : owner_(owner) {}
  virtual ~CameraClassImpl() = default;
  CameraClassImpl(const CameraClassImpl&) = delete;
  CameraClassImpl& operator=(const CameraClassImpl&) = delete;

  // One of the player's constant strings "unknown", "granted", "onlyWhenInUse" and "denied".
  virtual korvex::String* permissionStatus() = 0;
  virtual bool isSupported() = 0;
  // A new Camera over the legacy camera of that name (null: the default camera), which the camera's record
  // names weakly from then on; null when the manager gives none.
  virtual korvex::ScriptObject* cameraByName(korvex::String* name) = 0;
  // The cameras' names, null when the manager gives no list.
  virtual korvex::ArrayObject* names() = 0;

 protected:
  korvex::ClassClosure* owner_;
};

// A worker's Camera class: no camera, no names, unsupported and denied.
class WorkerCameraClassImpl final : public CameraClassImpl {
 public:
  using CameraClassImpl::CameraClassImpl;
  korvex::String* permissionStatus() override;
  bool isSupported() override { return false; }
  korvex::ScriptObject* cameraByName(korvex::String*) override { return nullptr; }
  korvex::ArrayObject* names() override { return nullptr; }
};

class MicrophoneClassImpl {
 public:
  explicit MicrophoneClassImpl(korvex::ClassClosure* owner) : owner_(owner) {}
  virtual ~MicrophoneClassImpl() = default;
  MicrophoneClassImpl(const MicrophoneClassImpl&) = delete;
  MicrophoneClassImpl& operator=(const MicrophoneClassImpl&) = delete;

  virtual bool isSupported() = 0;
  // A new Microphone over the legacy microphone of the index (-1: the default one) in the standard or the
  // enhanced mode; null when the manager gives none, and for the enhanced mode under content of API index
  // 20 or lower.
  virtual korvex::ScriptObject* microphoneByIndex(int32_t index, bool enhanced) = 0;
  virtual korvex::ArrayObject* names() = 0;
  virtual korvex::String* permissionStatus() = 0;

 protected:
  korvex::ClassClosure* owner_;
};

// The main player's supports; none when the media natives are not linked.
std::unique_ptr<CameraClassImpl> createCameraClassImpl(korvex::ClassClosure* owner);
std::unique_ptr<MicrophoneClassImpl> createMicrophoneClassImpl(korvex::ClassClosure* owner);

// A new script object of the platform class `classIndex` over a device's legacy object, to which the device's
// instance sends its events from now on; null when the class makes none.
template <typename Object, typename Instance>
Object* newDeviceObject(PlayerToplevel* toplevel, int32_t classIndex, ScriptAtom legacy, Instance* instance) {
  korvex::ClassClosure* cls = toplevel->platformClass(classIndex);
  auto* object = cls ? dynamic_cast<Object*>(cls->newInstance()) : nullptr;
  if (!object) return nullptr;
  object->legacy = atomObject(legacy);
  instance->setScriptObject(object);
  return object;
}

// A device manager's legacy names list as a new script Array of `owner`'s toplevel: its elements from index 0
// up to the first that is not a string (the end of the list included); null when the list is no object.
korvex::ArrayObject* namesFromLegacyList(korvex::ClassClosure* owner, ScriptAtom list);

}  // namespace coreplayer
