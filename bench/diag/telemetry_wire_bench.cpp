// The telemetry encoder and decoder against MessagePack on the same records, in the same run: 10^6 `.span`
// and `.value` messages (the session's records) encoded into a connection writer over a null sink
// (MessagePack packs the same records as maps through a null writer), and 10^5 requests decoded out of the
// received-byte ring (MessagePack unpacks the same requests from one buffer). Reports the project's MB/s and
// the ratio.
#include <benchmark/benchmark.h>
#include <msgpack.h>

#include <cstring>
#include <vector>

#include "bench/compare.h"
#include "diag/telemetry/tlm_array.h"
#include "diag/telemetry/tlm_buffered_writer.h"
#include "diag/telemetry/tlm_context.h"
#include "diag/telemetry/tlm_object.h"
#include "diag/telemetry/tlm_records.h"
#include "diag/telemetry/tlm_request.h"
#include "diag/telemetry/tlm_ring_reader.h"
#include "diag/telemetry/tlm_tables.h"

namespace {

using namespace diag;

constexpr int kMessages = 1000000;
constexpr int kRequests = 100000;

struct NullSink : TlmOutputSink {
  void write(const uint8_t*, uint32_t length) override { bytes += length; }
  uint64_t bytes = 0;
};

int nullWrite(void* data, const char*, size_t length) {
  *static_cast<uint64_t*>(data) += length;
  return 0;
}

const char* const kNames[] = {".rend.update", ".gc.Collect", ".as.doactions", ".tlm.doplay"};

void packKey(msgpack_packer* pk, const char* key) {
  msgpack_pack_str_with_body(pk, key, std::strlen(key));
}

void BM_EncodeMessages(benchmark::State& state) {
  uint64_t projectBytes = 0;
  uint64_t peerBytes = 0;
  tarro::bench::compareWithPeer(
      state,
      [&] {
        TlmWriterTables tables;
        TlmContext context(&tables, nullptr);
        NullSink sink;
        TlmBufferedWriter writer(&context, &sink, 1024);
        // The session's records, built on the stack for each message; the names are written in the
        // program, as the session passes them.
        for (int i = 0; i < kMessages; i++) {
          if (i & 1) {
            TlmValueRecord value({kNames[i & 3], true}, TlmRecordValue::int32(i));
            writer.writeObject(&value);
          } else {
            TlmSpanRecord span({kNames[i & 3], true}, static_cast<uint64_t>(i) * 3, 17);
            writer.writeObject(&span);
          }
        }
        writer.flush();
        projectBytes = sink.bytes;
      },
      [&] {
        uint64_t bytes = 0;
        msgpack_packer pk;
        msgpack_packer_init(&pk, &bytes, nullWrite);
        for (int i = 0; i < kMessages; i++) {
          if (i & 1) {
            msgpack_pack_map(&pk, 2);
            packKey(&pk, "name");
            packKey(&pk, kNames[i & 3]);
            packKey(&pk, "value");
            msgpack_pack_int32(&pk, i);
          } else {
            msgpack_pack_map(&pk, 3);
            packKey(&pk, "name");
            packKey(&pk, kNames[i & 3]);
            packKey(&pk, "span");
            msgpack_pack_uint64(&pk, static_cast<uint64_t>(i) * 3);
            packKey(&pk, "delta");
            msgpack_pack_uint64(&pk, 17);
          }
        }
        peerBytes = bytes;
      });
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * projectBytes));
  state.counters["bytes"] = static_cast<double>(projectBytes);
  state.counters["peer_bytes"] = static_cast<double>(peerBytes);
}
BENCHMARK(BM_EncodeMessages)->UseManualTime()->Unit(benchmark::kMillisecond);

// The peer's request stream as this library encodes it (the traits and the repeated strings once).
std::vector<uint8_t> requestStream() {
  class RequestOut : public TlmObject {
   public:
    TlmTraits* traits() const override { return TlmRequest::requestTraits(); }
    void writeSealedMembers(TlmAmfWriter& w) override {
      w.writeString(".metric.enable");
      w.writeArray(params);
      w.writeInt(id);
    }
    bool isTransient() const override { return true; }
    TlmArray* params;
    int32_t id;
  };
  struct Collect : TlmOutputSink {
    void write(const uint8_t* b, uint32_t n) override { bytes.insert(bytes.end(), b, b + n); }
    std::vector<uint8_t> bytes;
  } sink;
  TlmWriterTables tables;
  TlmContext context(&tables, nullptr);
  TlmBufferedWriter writer(&context, &sink, 65536);
  TlmArray* params = tlmNew<TlmArray>(nullptr, true);
  params->appendValue(TlmValue::text(".rend.update"));
  RequestOut out;
  out.params = params;
  for (int i = 0; i < kRequests; i++) {
    out.id = i;
    writer.writeObject(&out);
  }
  writer.flush();
  params->release();
  return sink.bytes;
}

struct RequestDrain : TlmRingListener {
  void ringFull(TlmRingReader& ring) override {
    TlmObject* object = nullptr;
    while (ring.parseNext(&object)) {
      count++;
      object->release();
    }
  }
  int count = 0;
};

void BM_DecodeRequests(benchmark::State& state) {
  std::vector<uint8_t> stream = requestStream();
  msgpack_sbuffer sbuf;
  msgpack_sbuffer_init(&sbuf);
  msgpack_packer pk;
  msgpack_packer_init(&pk, &sbuf, msgpack_sbuffer_write);
  for (int i = 0; i < kRequests; i++) {
    msgpack_pack_map(&pk, 3);
    packKey(&pk, "method");
    packKey(&pk, ".metric.enable");
    packKey(&pk, "params");
    msgpack_pack_array(&pk, 1);
    packKey(&pk, ".rend.update");
    packKey(&pk, "id");
    msgpack_pack_int32(&pk, i);
  }
  int decoded = 0;
  tarro::bench::compareWithPeer(
      state,
      [&] {
        TlmClassRegistry registry;
        registry.registerTraits(TlmRequest::requestTraits());
        TlmReaderTables tables(true, true);
        TlmContext context(nullptr, &tables, &registry);
        RequestDrain drain;
        TlmRingReader ring(&context, &drain, 1024);
        for (size_t at = 0; at < stream.size(); at += 4096) {
          size_t n = stream.size() - at < 4096 ? stream.size() - at : 4096;
          ring.append(stream.data() + at, static_cast<uint32_t>(n));
        }
        drain.ringFull(ring);
        decoded = drain.count;
      },
      [&] {
        msgpack_unpacked result;
        msgpack_unpacked_init(&result);
        size_t offset = 0;
        int count = 0;
        while (msgpack_unpack_next(&result, sbuf.data, sbuf.size, &offset) == MSGPACK_UNPACK_SUCCESS) count++;
        msgpack_unpacked_destroy(&result);
        benchmark::DoNotOptimize(count);
      });
  if (decoded != kRequests) state.SkipWithError("not every request was decoded");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
  state.counters["bytes"] = static_cast<double>(stream.size());
  state.counters["peer_bytes"] = static_cast<double>(sbuf.size);
  msgpack_sbuffer_destroy(&sbuf);
}
BENCHMARK(BM_DecodeRequests)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
