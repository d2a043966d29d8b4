// The buffers and programs of a 3D context as scripts see them: IndexBuffer3D, VertexBuffer3D and Program3D
// each hold one counted device object (null once disposed) and upload into it. The creation natives of
// Context3D (context3d_resources.cpp) check the requested sizes, charge the device's accounting and make
// these objects and the textures of texture_objects.h.
#pragma once

#include <cstdint>

#include "vm/core/script_object.h"

namespace coreplayer {

class Resource3D;
class IndexBuffer3DResource;
class VertexBuffer3DResource;
class Program3DResource;

// What the three classes share: the device object and its release, with the call record of a dispose.
class Resource3DObject : public korvex::ScriptObject {
 public:
  Resource3DObject(korvex::VTable* vtable, korvex::ScriptObject* delegate);
  // Releases the device object without a record.
  ~Resource3DObject() override;

  // Takes over the creation's reference.
  void adopt(Resource3D* resource) { resource_ = resource; }
  // The record of `call`, then the device object goes; later calls do nothing.
  void dispose(int32_t call);
  Resource3D* resource() const { return resource_; }
  // Error 3694 when the object's device is gone (its context was disposed); false when this object was
  // disposed itself (the upload then returns quietly).
  bool checkUsable();

 private:
  Resource3D* resource_ = nullptr;
};

class IndexBuffer3DObject final : public Resource3DObject {
 public:
  using Resource3DObject::Resource3DObject;
  ~IndexBuffer3DObject() override;
  IndexBuffer3DResource* buffer() const;
};

class VertexBuffer3DObject final : public Resource3DObject {
 public:
  using Resource3DObject::Resource3DObject;
  ~VertexBuffer3DObject() override;
  VertexBuffer3DResource* buffer() const;
};

class Program3DObject final : public Resource3DObject {
 public:
  using Resource3DObject::Resource3DObject;
  ~Program3DObject() override;
  Program3DResource* program() const;
};

}  // namespace coreplayer
