// VideoTexture as scripts see it: a device texture whose pictures come from a NetStream or a camera. It keeps
// the source last attached; a null source stops sampling. Attaching a camera needs the platform's camera
// permission.
#pragma once

#include <cstdint>

#include "render/stage3d/natives/texture_objects.h"

namespace coreplayer {

class TextureVideo3DObject final : public DeviceTexture3DObject {
 public:
  using DeviceTexture3DObject::DeviceTexture3DObject;
  ~TextureVideo3DObject() override;

  // Error 3694 once the texture or its context was disposed, before anything changes.
  void attachNetStream(korvex::ScriptObject* netStream);
  // Also PermissionError 3800 naming "Camera" for a camera the platform has not allowed; nothing is
  // attached then.
  void attachCamera(korvex::ScriptObject* camera);
  // The size of the frames last handed to the texture; 0 without a device texture.
  int32_t videoWidth() const;
  int32_t videoHeight() const;
  korvex::ScriptObject* attachedSource() const { return attachedSource_.get(); }

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  void checkAttachable();
  // A null source: the texture keeps its resource and stops sampling until frames come again.
  void stopSampling();

  QZgc::RCMember<korvex::ScriptObject> attachedSource_;
};

}  // namespace coreplayer
