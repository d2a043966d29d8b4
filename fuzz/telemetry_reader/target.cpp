// The telemetry connection's input on arbitrary peer bytes: the first byte of the input chooses the ring's
// starting size and the chunk sizes in which the rest arrives; every chunk is appended to the ring and
// followed by one step of the message loop (a full ring runs a step as well, as the session does). Each
// decoded object is written back through a connection writer over a null sink and released. Every run must
// end with the input stopped or waiting for bytes, inside the bounds of the value and the ring, and with
// nothing leaked.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "diag/telemetry/tlm_buffered_writer.h"
#include "diag/telemetry/tlm_context.h"
#include "diag/telemetry/tlm_object.h"
#include "diag/telemetry/tlm_request.h"
#include "diag/telemetry/tlm_ring_reader.h"
#include "diag/telemetry/tlm_tables.h"

namespace {

struct NullSink : diag::TlmOutputSink {
  void write(const uint8_t*, uint32_t length) override { bytes += length; }
  uint64_t bytes = 0;
};

struct Connection : diag::TlmRingListener {
  explicit Connection(uint32_t ringLength)
      : ring(&inputContext, this, ringLength), writer(&outputContext, &sink, 1024) {
    registry.registerTraits(diag::TlmRequest::requestTraits());
  }
  void ringFull(diag::TlmRingReader&) override { step(); }
  bool step() {
    diag::TlmObject* object = nullptr;
    if (!ring.parseNext(&object)) return false;
    writer.writeObject(object);
    object->release();
    return true;
  }

  diag::TlmClassRegistry registry;
  diag::TlmReaderTables readerTables{true, true};
  diag::TlmWriterTables inputWriterTables;
  diag::TlmContext inputContext{&inputWriterTables, &readerTables, &registry};
  diag::TlmWriterTables writerTables;
  diag::TlmReaderTables outputReaderTables{true, true};
  diag::TlmContext outputContext{&writerTables, &outputReaderTables};
  NullSink sink;
  diag::TlmRingReader ring;
  diag::TlmBufferedWriter writer;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint8_t shape = data[0];
  data++;
  size--;
  Connection c(shape & 0x80 ? 1024 : 16);
  uint32_t chunk = (shape & 0x7F) + 1;
  for (size_t at = 0; at < size && !c.ring.stopped();) {
    uint32_t n = static_cast<uint32_t>(size - at < chunk ? size - at : chunk);
    c.ring.append(data + at, n);
    at += n;
    while (c.step()) {
    }
  }
  while (c.step()) {
  }
  // Stopped, or waiting for the rest of an incomplete value: a further step decodes nothing.
  if (!c.ring.stopped() && c.step()) std::abort();
  if (c.ring.capacity() > diag::kTlmMaxValueBytes) std::abort();
  if (c.ring.errorCode() != 0 && !c.ring.stopped()) std::abort();
  return 0;
}
