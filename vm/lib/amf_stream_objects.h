// The script objects of the object encoding: ObjectEncoding's class object (holding the dynamic property
// writer), and the stream objects handed to script callbacks during one encode or decode: ObjectOutput and
// ObjectInput (the data streams an externalizable object writes itself to and reads itself from) and
// DynamicPropertyOutput (what a dynamic property writer writes pairs into). A stream object points at its
// codec only for the duration of the callback; afterwards its methods fail.
#pragma once

#include "vm/core/class_closure.h"
#include "vm/core/script_object.h"
#include "vm/gc/gc_member.h"

namespace korvex {

class AmfReader;
class AmfWriter;

class ObjectEncodingClass : public ClassClosure {
 public:
  // A plain Object prototype and no dynamic property writer.
  explicit ObjectEncodingClass(VTable* cvtable);
  ~ObjectEncodingClass() override;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  ScriptObject* dynamicPropertyWriter() const { return writer_; }
  void setDynamicPropertyWriter(ScriptObject* writer) { writer_ = writer; }

 private:
  QZgc::RCMember<ScriptObject> writer_;
};

class ObjectOutputObject : public ScriptObject {
 public:
  using ScriptObject::ScriptObject;
  // The writer, TypeError 2007 naming "[INTERNAL ERROR m_out]" outside its callback.
  AmfWriter& out();
  AmfWriter* m_out = nullptr;
};

class ObjectInputObject : public ScriptObject {
 public:
  using ScriptObject::ScriptObject;
  AmfReader& in();
  AmfReader* m_in = nullptr;
};

// What takes the pairs a dynamic property writer writes when no encoder does (an encoding of another kind
// of value than the object encoding's).
class DynamicPropertySink {
 public:
  virtual void take(String* name, Atom value) = 0;

 protected:
  ~DynamicPropertySink() = default;
};

class DynamicPropertyOutputObject : public ScriptObject {
 public:
  using ScriptObject::ScriptObject;
  AmfWriter* m_out = nullptr;
  DynamicPropertySink* m_sink = nullptr;
};

// Sets a stream object's codec pointer for one callback and clears it when the callback ends, also when an
// exception passes.
template <class Object, class Codec>
class AmfCallbackScope {
 public:
  AmfCallbackScope(Object* object, Codec Object::*field, Codec value) : object_(object), field_(field) {
    object_->*field_ = value;
  }
  ~AmfCallbackScope() { object_->*field_ = nullptr; }
  AmfCallbackScope(const AmfCallbackScope&) = delete;
  AmfCallbackScope& operator=(const AmfCallbackScope&) = delete;

 private:
  Object* object_;
  Codec Object::*field_;
};

}  // namespace korvex
