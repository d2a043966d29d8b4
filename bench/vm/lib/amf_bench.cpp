// The object encoding and the byte array's typed I/O against the MessagePack library on the same data in
// the same run: 10^6 big-endian 32-bit integers written and read back, and a graph of 10^5 objects (each
// an int, a string from a set of 100 and a double, all in one array) encoded and decoded. AMF3 writes
// each object's class description once and repeated strings as references; MessagePack writes every key
// and string in full, so the encoded sizes are reported too.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <msgpack.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/compare.h"
#include "tests/support/library_world.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/toplevel.h"
#include "vm/lib/amf_codec.h"
#include "vm/lib/array_class.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/vm_string.h"

namespace {

using namespace korvex;

constexpr int kInts = 1000000;
constexpr int kObjects = 100000;
constexpr int32_t kObjectClass = 0;
constexpr int32_t kByteArrayClass = 54;

// The booted library, a rooted graph of kObjects objects and a byte array.
struct World {
  tarro::support::LibraryWorld lib{256 * 1024};
  Toplevel* toplevel = lib.toplevel;
  AvmCore* core = lib.core.get();
  void** keep = lib.keep;
  ArrayObject* graph = nullptr;
  ByteArrayObject* bytes = nullptr;
  std::vector<std::string> names;

  World() {
    ClassClosure* byteArray = toplevel->builtinClass(kByteArrayClass);
    Atom argv[1] = {byteArray->toAtom()};
    bytes = reinterpret_cast<ByteArrayObject*>(atomPointer(byteArray->construct(0, argv)));
    // The world outlives every benchmark: its two objects hold a count of their own, as the root slots do
    // not keep counted objects out of the zero-count reaping.
    bytes->incrementRef();
    keep[1] = bytes;
    for (int i = 0; i < 100; i++) names.push_back("name" + std::to_string(i));
    ClassClosure* object = toplevel->builtinClass(kObjectClass);
    graph = ArrayClass::of(toplevel)->newArray(kObjects);
    graph->incrementRef();
    keep[2] = graph;
    Atom id = core->internStringLatin1("id")->toAtom();
    Atom name = core->internStringLatin1("name")->toAtom();
    Atom score = core->internStringLatin1("score")->toAtom();
    for (int i = 0; i < kObjects; i++) {
      argv[0] = object->toAtom();
      ScriptObject* o = reinterpret_cast<ScriptObject*>(atomPointer(object->construct(0, argv)));
      o->setAtomProperty(id, intToAtom(i));
      o->setAtomProperty(name, core->internStringLatin1(names[size_t(i % 100)].c_str())->toAtom());
      o->setAtomProperty(score, core->doubleToAtom(i * 0.5));
      graph->setUintProperty(uint32_t(i), o->toAtom());
    }
  }
};

// The peer's output buffer and packer.
struct PackBuffer {
  PackBuffer() {
    msgpack_sbuffer_init(&sbuf);
    msgpack_packer_init(&pk, &sbuf, msgpack_sbuffer_write);
  }
  ~PackBuffer() { msgpack_sbuffer_destroy(&sbuf); }
  msgpack_sbuffer sbuf;
  msgpack_packer pk;
};

World& world() {
  static World& w = *new World;
  return w;
}

void BM_TypedIntegers(benchmark::State& state) {
  World& w = world();
  ByteArray& a = w.bytes->array();
  PackBuffer peer;
  msgpack_sbuffer& sbuf = peer.sbuf;
  msgpack_packer& pk = peer.pk;
  int64_t sum = 0;
  tarro::bench::compareWithPeer(
      state,
      [&] {
        a.clear();
        a.setPosition(0);
        for (int i = 0; i < kInts; i++) a.writeInt(i * 7);
        a.setPosition(0);
        for (int i = 0; i < kInts; i++) sum += int32_t(a.readUnsignedInt());
      },
      [&] {
        msgpack_sbuffer_clear(&sbuf);
        for (int i = 0; i < kInts; i++) msgpack_pack_fix_int32(&pk, i * 7);
        msgpack_unpacked result;
        msgpack_unpacked_init(&result);
        size_t offset = 0;
        while (msgpack_unpack_next(&result, sbuf.data, sbuf.size, &offset) == MSGPACK_UNPACK_SUCCESS)
          sum += result.data.via.i64;
        msgpack_unpacked_destroy(&result);
      });
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_TypedIntegers)->UseManualTime()->Unit(benchmark::kMillisecond);

// The peer's form of the graph: an array of maps {id, name, score}.
void packGraph(msgpack_packer* pk, const World& w) {
  msgpack_pack_array(pk, kObjects);
  for (int i = 0; i < kObjects; i++) {
    msgpack_pack_map(pk, 3);
    msgpack_pack_str_with_body(pk, "id", 2);
    msgpack_pack_int32(pk, i);
    msgpack_pack_str_with_body(pk, "name", 4);
    const std::string& n = w.names[size_t(i % 100)];
    msgpack_pack_str_with_body(pk, n.data(), n.size());
    msgpack_pack_str_with_body(pk, "score", 5);
    msgpack_pack_double(pk, i * 0.5);
  }
}

void BM_ObjectGraphEncode(benchmark::State& state) {
  World& w = world();
  ByteArray& a = w.bytes->array();
  PackBuffer peer;
  msgpack_sbuffer& sbuf = peer.sbuf;
  msgpack_packer& pk = peer.pk;
  tarro::bench::compareWithPeer(
      state,
      [&] {
        a.clear();
        a.setPosition(0);
        amfWriteValue(w.toplevel, &a, w.graph->toAtom());
      },
      [&] {
        msgpack_sbuffer_clear(&sbuf);
        packGraph(&pk, w);
      });
  state.counters["amf_bytes"] = double(a.length());
  state.counters["peer_bytes"] = double(sbuf.size);
}
BENCHMARK(BM_ObjectGraphEncode)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ObjectGraphDecode(benchmark::State& state) {
  // Each peer decode frees its whole result (about 11 MB, most of it in 8 KB blocks) to malloc. Whether
  // malloc then keeps that memory for the next decode or gives the top of its heap back to the system (and
  // takes it back, page by page, in the next decode) depended on where our side's own allocations happened to
  // lie: the peer's time swung between about 12 and 32 ms from run to run. Here malloc keeps freed memory,
  // the state it is in within any process whose heap top other allocations hold, so the peer is measured
  // steadily at its faster figure. Both sides run under the same settings.
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  World& w = world();
  ByteArray& a = w.bytes->array();
  a.clear();
  a.setPosition(0);
  amfWriteValue(w.toplevel, &a, w.graph->toAtom());
  PackBuffer peer;
  msgpack_sbuffer& sbuf = peer.sbuf;
  msgpack_packer& pk = peer.pk;
  packGraph(&pk, w);
  uint32_t decoded = 0;
  tarro::bench::compareWithPeer(
      state,
      [&] {
        a.setPosition(0);
        Atom v = amfReadValue(w.toplevel, &a);
        w.keep[3] = atomPointer(v) ? reinterpret_cast<void*>(atomPointer(v)) : nullptr;
        decoded += reinterpret_cast<ScriptObject*>(atomPointer(v))->getLengthProperty();
        w.keep[3] = nullptr;
      },
      [&] {
        msgpack_unpacked result;
        msgpack_unpacked_init(&result);
        size_t offset = 0;
        if (msgpack_unpack_next(&result, sbuf.data, sbuf.size, &offset) == MSGPACK_UNPACK_SUCCESS)
          decoded += result.data.via.array.size;
        msgpack_unpacked_destroy(&result);
      });
  benchmark::DoNotOptimize(decoded);
}
BENCHMARK(BM_ObjectGraphDecode)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
