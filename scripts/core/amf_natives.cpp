// The natives of the object encoding's script classes: ObjectEncoding's dynamic property writer, and the
// stream objects (ObjectOutput, ObjectInput, DynamicPropertyOutput) that forward to the codec running the
// callback that received them; their class creation and compiled constructors.
#include "scripts/core/builtin_glue.h"
#include "scripts_core/scripts_core_natives.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/class_glue.h"
#include "vm/lib/amf_codec.h"

namespace scripts_core {

using korvex::AmfReader;
using korvex::AmfWriter;
using korvex::ObjectInputObject;
using korvex::ObjectOutputObject;
using korvex::String;

namespace {

void requireNonNull(korvex::ScriptObject* self, const void* value, const char* name) {
  if (!value) self->toplevel()->throwNullArgumentError(name);
}

}  // namespace

namespace glue {

korvex::ClassClosure* create_ObjectEncoding(korvex::VTable* classVTable) {
  return korvex::createNativeClass<korvex::ObjectEncodingClass,
                                   korvex::createNativeInstance<korvex::ScriptObject>>(classVTable);
}

korvex::ClassClosure* create_ObjectInput(korvex::VTable* classVTable) {
  return korvex::createNativeClass<korvex::ClassClosure, korvex::createNativeInstance<ObjectInputObject>>(
      classVTable);
}

korvex::ClassClosure* create_ObjectOutput(korvex::VTable* classVTable) {
  return korvex::createNativeClass<korvex::ClassClosure, korvex::createNativeInstance<ObjectOutputObject>>(
      classVTable);
}

korvex::ClassClosure* create_DynamicPropertyOutput(korvex::VTable* classVTable) {
  return korvex::createNativeClass<korvex::ClassClosure,
                                   korvex::createNativeInstance<korvex::DynamicPropertyOutputObject>>(
      classVTable);
}

}  // namespace glue

namespace natives {

// ---- ObjectEncoding
korvex::ScriptObject* ObjectEncoding_static_get_dynamicPropertyWriter(korvex::ObjectEncodingClass* self) {
  return self->dynamicPropertyWriter();
}
void ObjectEncoding_static_set_dynamicPropertyWriter(korvex::ObjectEncodingClass* self,
                                                     korvex::ScriptObject* object) {
  self->setDynamicPropertyWriter(object);
}

// ---- ObjectOutput: the writer's data output (big-endian unless the callback changes it)
void ObjectOutput_writeBytes(ObjectOutputObject* self, korvex::ByteArrayObject* bytes, uint32_t offset,
                             uint32_t length) {
  AmfWriter& out = self->out();
  requireNonNull(self, bytes, "bytes");
  if (length == 0) length = bytes->array().length() - offset;
  out.writeBytes(bytes->array(), offset, length);
}
void ObjectOutput_writeBoolean(ObjectOutputObject* self, bool value) {
  self->out().writeBoolean(value);
}
void ObjectOutput_writeByte(ObjectOutputObject* self, int32_t value) {
  self->out().writeByte(value);
}
void ObjectOutput_writeShort(ObjectOutputObject* self, int32_t value) {
  self->out().writeShort(value);
}
void ObjectOutput_writeInt(ObjectOutputObject* self, int32_t value) {
  self->out().writeInt(value);
}
void ObjectOutput_writeUnsignedInt(ObjectOutputObject* self, uint32_t value) {
  self->out().writeInt(int32_t(value));
}
void ObjectOutput_writeFloat(ObjectOutputObject* self, double value) {
  self->out().writeFloat(float(value));
}
void ObjectOutput_writeDouble(ObjectOutputObject* self, double value) {
  self->out().writeDouble(value);
}
void ObjectOutput_writeMultiByte(ObjectOutputObject* self, String* value, String* charSet) {
  AmfWriter& out = self->out();
  requireNonNull(self, value, "value");
  requireNonNull(self, charSet, "charSet");
  out.writeMultiByte(value, charSet);
}
void ObjectOutput_writeUTF(ObjectOutputObject* self, String* value) {
  AmfWriter& out = self->out();
  requireNonNull(self, value, "value");
  out.writeUTF(value);
}
void ObjectOutput_writeUTFBytes(ObjectOutputObject* self, String* value) {
  AmfWriter& out = self->out();
  requireNonNull(self, value, "value");
  out.writeUTFBytes(value);
}
void ObjectOutput_writeObject(ObjectOutputObject* self, korvex::Atom object) {
  self->out().writeAtom(object);
}
uint32_t ObjectOutput_get_objectEncoding(ObjectOutputObject* self) {
  return self->out().objectEncoding();
}
void ObjectOutput_set_objectEncoding(ObjectOutputObject* self, uint32_t version) {
  self->out().setObjectEncodingChecked(version);
}
String* ObjectOutput_get_endian(ObjectOutputObject* self) {
  return self->out().endianName();
}
void ObjectOutput_set_endian(ObjectOutputObject* self, String* type) {
  self->out().setEndianName(type);
}

// ---- ObjectInput: the reader's data input
void ObjectInput_readBytes(ObjectInputObject* self, korvex::ByteArrayObject* bytes, uint32_t offset,
                           uint32_t length) {
  AmfReader& in = self->in();
  requireNonNull(self, bytes, "bytes");
  in.readBytes(bytes->array(), offset, length);
}
bool ObjectInput_readBoolean(ObjectInputObject* self) {
  return self->in().readBoolean();
}
int32_t ObjectInput_readByte(ObjectInputObject* self) {
  return int8_t(self->in().readUnsignedByte());
}
uint32_t ObjectInput_readUnsignedByte(ObjectInputObject* self) {
  return self->in().readUnsignedByte();
}
int32_t ObjectInput_readShort(ObjectInputObject* self) {
  return int16_t(self->in().readUnsignedShort());
}
uint32_t ObjectInput_readUnsignedShort(ObjectInputObject* self) {
  return self->in().readUnsignedShort();
}
int32_t ObjectInput_readInt(ObjectInputObject* self) {
  return int32_t(self->in().readUnsignedInt());
}
uint32_t ObjectInput_readUnsignedInt(ObjectInputObject* self) {
  return self->in().readUnsignedInt();
}
double ObjectInput_readFloat(ObjectInputObject* self) {
  return self->in().readFloat();
}
double ObjectInput_readDouble(ObjectInputObject* self) {
  return self->in().readDouble();
}
String* ObjectInput_readMultiByte(ObjectInputObject* self, uint32_t length, String* charSet) {
  AmfReader& in = self->in();
  requireNonNull(self, charSet, "charSet");
  return in.readMultiByte(length, charSet);
}
String* ObjectInput_readUTF(ObjectInputObject* self) {
  return self->in().readUTF();
}
String* ObjectInput_readUTFBytes(ObjectInputObject* self, uint32_t length) {
  return self->in().readUTFBytes(length);
}
uint32_t ObjectInput_get_bytesAvailable(ObjectInputObject* self) {
  return self->in().available();
}
korvex::Atom ObjectInput_readObject(ObjectInputObject* self) {
  return self->in().readAtom();
}
uint32_t ObjectInput_get_objectEncoding(ObjectInputObject* self) {
  return self->in().objectEncoding();
}
void ObjectInput_set_objectEncoding(ObjectInputObject* self, uint32_t version) {
  self->in().setObjectEncodingChecked(version);
}
String* ObjectInput_get_endian(ObjectInputObject* self) {
  return self->in().endianName();
}
void ObjectInput_set_endian(ObjectInputObject* self, String* type) {
  self->in().setEndianName(type);
}

// ---- DynamicPropertyOutput: nothing once its writer's callback is over
void DynamicPropertyOutput_writeDynamicProperty(korvex::DynamicPropertyOutputObject* self, String* name,
                                                korvex::Atom value) {
  if (self->m_out)
    self->m_out->writeDynamicProperty(name, value);
  else if (self->m_sink)
    self->m_sink->take(name, value);
}

}  // namespace natives

namespace compiled {

void ObjectEncoding_construct(korvex::ScriptObject* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(self->core(), env);
}
void ObjectInput_construct(ObjectInputObject* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(self->core(), env);
}
void ObjectOutput_construct(ObjectOutputObject* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(self->core(), env);
}
void DynamicPropertyOutput_construct(korvex::DynamicPropertyOutputObject* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(self->core(), env);
}

}  // namespace compiled

}  // namespace scripts_core
