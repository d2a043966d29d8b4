// ObjectEncoding's class object and the stream objects' access to their codec.
#include "vm/lib/amf_stream_objects.h"

#include "vm/core/toplevel.h"
#include "vm/lib/amf_codec.h"

namespace korvex {

ObjectEncodingClass::ObjectEncodingClass(VTable* cvtable) : ClassClosure(cvtable) {
  createVanillaPrototype();
}

// Dropping the writer first releases the class object's count on it.
ObjectEncodingClass::~ObjectEncodingClass() {
  writer_ = nullptr;
}

bool ObjectEncodingClass::gcTrace(QZgc::GC* gc, size_t cursor) {
  writer_.trace(gc);
  return ClassClosure::gcTrace(gc, cursor);
}

AmfWriter& ObjectOutputObject::out() {
  if (!m_out) toplevel()->throwNullArgumentError("[INTERNAL ERROR m_out]");
  return *m_out;
}

AmfReader& ObjectInputObject::in() {
  if (!m_in) toplevel()->throwNullArgumentError("[INTERNAL ERROR m_in]");
  return *m_in;
}

}  // namespace korvex
