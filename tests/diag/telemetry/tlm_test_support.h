// Shared pieces of the telemetry wire tests: hex byte tables, a sink that records what reaches it, one
// connection's tables and context (with ".request" registered), and message objects over the static
// traits, written the way the session writes them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "diag/telemetry/tlm_array.h"
#include "diag/telemetry/tlm_buffered_writer.h"
#include "diag/telemetry/tlm_context.h"
#include "diag/telemetry/tlm_object.h"
#include "diag/telemetry/tlm_request.h"
#include "diag/telemetry/tlm_ring_reader.h"
#include "diag/telemetry/tlm_tables.h"
#include "diag/telemetry/tlm_writer.h"

namespace tlmtest {

using Bytes = std::vector<uint8_t>;

// "0A 23 0D" → bytes.
inline Bytes hex(const std::string& text) {
  Bytes out;
  for (size_t i = 0; i + 1 < text.size();) {
    if (text[i] == ' ') {
      i++;
      continue;
    }
    out.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return out;
}

inline std::string hexOf(const Bytes& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (uint8_t b : bytes) {
    if (!s.empty()) s += ' ';
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

// Records each chunk the writer hands over, in order.
class RecordingSink : public diag::TlmOutputSink {
 public:
  void write(const uint8_t* bytes, uint32_t length) override { chunks.emplace_back(bytes, bytes + length); }
  Bytes all() const {
    Bytes out;
    for (const Bytes& c : chunks) out.insert(out.end(), c.begin(), c.end());
    return out;
  }
  std::vector<Bytes> chunks;
};

// One connection: writer tables, reader tables (counted and bounded, as a connection's are), a registry
// that knows ".request".
struct Connection {
  Connection() { registry.registerTraits(diag::TlmRequest::requestTraits()); }
  diag::TlmWriterTables writerTables;
  diag::TlmReaderTables readerTables{true, true};
  diag::TlmClassRegistry registry;
  diag::TlmContext context{&writerTables, &readerTables, &registry};
};

// A writer over a recording sink whose buffer is large enough that every test message stays in it.
struct WireWriter {
  Connection connection;
  RecordingSink sink;
  diag::TlmBufferedWriter writer{&connection.context, &sink, 4096};
  Bytes take() {
    Bytes out(writer.pending(), writer.pending() + writer.pendingCount());
    writer.flush();
    sink.chunks.clear();
    return out;
  }
};

// `.value` {name, value}: a transient message object on the stack.
class ValueMessage : public diag::TlmObject {
 public:
  ValueMessage(const char* name, diag::TlmValue value) : name_(name), value_(std::move(value)) {}
  diag::TlmTraits* traits() const override { return diag::tlmMessageTraits(diag::TlmMessageClass::kValue); }
  void writeSealedMembers(diag::TlmAmfWriter& w) override {
    w.writeString(name_);
    w.writeValue(value_);
  }
  bool isTransient() const override { return true; }

 private:
  const char* name_;
  diag::TlmValue value_;
};

// `.response` {result true, error null, id}.
class TrueResponse : public diag::TlmObject {
 public:
  explicit TrueResponse(int32_t id) : id_(id) {}
  diag::TlmTraits* traits() const override {
    return diag::tlmMessageTraits(diag::TlmMessageClass::kResponse);
  }
  void writeSealedMembers(diag::TlmAmfWriter& w) override {
    w.writeBool(true);
    w.writeObject(nullptr);
    w.writeInt(id_);
  }
  bool isTransient() const override { return true; }

 private:
  int32_t id_;
};

// A request as the peer writes it, on the peer's own output tables.
class RequestOut : public diag::TlmObject {
 public:
  diag::TlmTraits* traits() const override { return diag::TlmRequest::requestTraits(); }
  void writeSealedMembers(diag::TlmAmfWriter& w) override {
    w.writeString(method);
    w.writeArray(params);
    w.writeValue(id);
  }
  bool isTransient() const override { return true; }
  const char* method = nullptr;
  diag::TlmArray* params = nullptr;
  diag::TlmValue id;
};

// The peer's first request on a connection: {".metric.disable", [".rend"], 7}.
inline const char* kDisableRendRequest =
    "0A 33 11 2E 72 65 71 75 65 73 74 0D 6D 65 74 68 6F 64 0D 70 61 72 61 6D 73 05 69 64 06 1F 2E 6D 65 74 "
    "72 "
    "69 63 2E 64 69 73 61 62 6C 65 09 03 01 06 0B 2E 72 65 6E 64 04 07";

// A message the peer decoded: its class, its "name" member and the object.
struct Message {
  std::string cls, name;
  diag::TlmGenericObject* object;
  const diag::TlmValue* member(const char* m) const {
    for (uint32_t i = 0; i < object->sealedCount(); i++) {
      if (std::string(object->traits()->memberName(i)) == m) return &object->sealedValue(i);
    }
    return nullptr;
  }
};

// The peer: decodes everything the session sent, in order, on its own connection tables.
struct Peer {
  ~Peer() {
    for (diag::TlmObject* o : kept) o->release();
  }
  std::vector<Message> decode(const Bytes& bytes) {
    ring.append(bytes.data(), static_cast<uint32_t>(bytes.size()));
    std::vector<Message> out;
    diag::TlmObject* o = nullptr;
    while (ring.parseNext(&o)) {
      kept.push_back(o);
      auto* g = dynamic_cast<diag::TlmGenericObject*>(o);
      Message m{g->traits()->className(), "", g};
      if (const diag::TlmValue* n = m.member("name")) m.name = n->asText() ? n->asText() : "";
      out.push_back(m);
    }
    EXPECT_FALSE(ring.stopped());
    return out;
  }
  diag::TlmWriterTables writerTables;
  diag::TlmReaderTables readerTables{true, true};
  diag::TlmContext context{&writerTables, &readerTables};
  diag::TlmRingReader ring{&context, nullptr, 1 << 20};
  std::vector<diag::TlmObject*> kept;
};

}  // namespace tlmtest
