// The natives of Shader, ShaderData, ShaderInput, ShaderParameter and ShaderJob. The program factory makes
// no programs on this system, so a job's start ends after its checks in ArgumentError 2004.
#include "natives/display/bitmap_objects.h"
#include "natives/display/shader_jobs.h"
#include "natives/display/shader_objects.h"
#include "render/soft/bitmap_core.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/toplevel.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/vector_object.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

constexpr int32_t kShaderBadParameter = 2004;

korvex::ScriptObject* objectOfAtom(korvex::Atom a) {
  return korvex::isObject(a) ? reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(a)) : nullptr;
}

// A BitmapData, a ByteArray or a Vector of Number: what shader inputs and job targets take.
bool isShaderBuffer(korvex::ScriptObject* object) {
  return dynamic_cast<BitmapDataObject*>(object) || dynamic_cast<korvex::ByteArrayObject*>(object) ||
         dynamic_cast<korvex::DoubleVectorObject*>(object);
}

}  // namespace

}  // namespace coreplayer

namespace scripts_platform::natives {

using namespace coreplayer;

ShaderDataObject* Shader_get_data(ShaderObject* self) {
  return static_cast<ShaderDataObject*>(self->data.get());
}
void Shader_set_data(ShaderObject* self, ShaderDataObject* p) {
  self->data = p;
}
korvex::String* Shader_get_precisionHint(ShaderObject* self) {
  return self->core()->internConstantString(self->precision ? "fast" : "full");
}
void Shader_set_precisionHint(ShaderObject* self, korvex::String* p) {
  if (p && p->equalsLatin1("full")) {
    self->precision = 0;
  } else if (p && p->equalsLatin1("fast")) {
    self->precision = 1;
  } else {
    self->toplevel()->throwArgumentError(kShaderBadParameter);
  }
}

void ShaderData_private__setByteCode(ShaderDataObject* self, korvex::ByteArrayObject* byteCode) {
  if (!byteCode) self->toplevel()->throwNullArgumentError("byteCode");
}

Atom ShaderInput_get_input(ShaderInputObject* self) {
  return self->input ? self->input->toAtom() : korvex::kNullObjectAtom;
}
void ShaderInput_set_input(ShaderInputObject* self, Atom input) {
  korvex::ScriptObject* object = objectOfAtom(input);
  if (!isShaderBuffer(object)) self->toplevel()->throwArgumentError(kShaderBadParameter);
  self->input = object;
}
int32_t ShaderInput_get_width(ShaderInputObject* self) {
  return self->width;
}
void ShaderInput_set_width(ShaderInputObject* self, int32_t value) {
  self->width = value;
}
int32_t ShaderInput_get_height(ShaderInputObject* self) {
  return self->height;
}
void ShaderInput_set_height(ShaderInputObject* self, int32_t value) {
  self->height = value;
}
int32_t ShaderInput_get_channels(ShaderInputObject* self) {
  return self->channels;
}
int32_t ShaderInput_get_index(ShaderInputObject* self) {
  return self->index;
}

korvex::ArrayObject* ShaderParameter_get_value(ShaderParameterObject* self) {
  return reinterpret_cast<korvex::ArrayObject*>(self->value.get());
}
void ShaderParameter_set_value(ShaderParameterObject* self, korvex::ArrayObject* v) {
  self->value = reinterpret_cast<korvex::ScriptObject*>(v);
}
korvex::String* ShaderParameter_get_type(ShaderParameterObject* self) {
  return self->type.get();
}
int32_t ShaderParameter_get_index(ShaderParameterObject* self) {
  return self->index;
}

void ShaderJob_start(ShaderJobObject* self, bool waitForCompletion) {
  auto* shader = static_cast<ShaderObject*>(self->shader.get());
  startShaderJob(self, shader ? makeShaderProgram(shader->data.get(), 1, shader->precision) : nullptr,
                 waitForCompletion);
}

void ShaderJob_cancel(ShaderJobObject* self) {
  self->cancelled = true;
}
ShaderObject* ShaderJob_get_shader(ShaderJobObject* self) {
  return static_cast<ShaderObject*>(self->shader.get());
}
void ShaderJob_set_shader(ShaderJobObject* self, ShaderObject* s) {
  self->shader = s;
}
Atom ShaderJob_get_target(ShaderJobObject* self) {
  return self->target.get();
}
void ShaderJob_set_target(ShaderJobObject* self, Atom s) {
  self->target = s;
}
int32_t ShaderJob_get_width(ShaderJobObject* self) {
  return self->width;
}
void ShaderJob_set_width(ShaderJobObject* self, int32_t v) {
  self->width = v;
}
int32_t ShaderJob_get_height(ShaderJobObject* self) {
  return self->height;
}
void ShaderJob_set_height(ShaderJobObject* self, int32_t v) {
  self->height = v;
}
double ShaderJob_get_progress(ShaderJobObject* self) {
  return self->effectiveHeight > 0 ? double(self->rowsDone) / self->effectiveHeight : 0.0;
}

}  // namespace scripts_platform::natives
