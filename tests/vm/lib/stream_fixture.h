// A core with a stream toplevel that records the class and id of every error it raises, and helpers to
// fill and read byte arrays, for the byte-array and data-stream tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/vm/core/core_fixture.h"
#include "vm/core/exceptions.h"
#include "vm/core/random_pool.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/gc/gc_root.h"
#include "vm/lib/bytearray_buffer.h"

namespace korvex::testing {

class RecordingToplevel : public StreamToplevel {
 public:
  using StreamToplevel::StreamToplevel;
  StreamErrorClass lastClass = StreamErrorClass::kError;
  int32_t lastId = 0;
  int32_t count = 0;

 protected:
  void raiseStreamError(StreamErrorClass cls, int32_t id, String* arg) override {
    lastClass = cls;
    lastId = id;
    count++;
    StreamToplevel::raiseStreamError(cls, id, arg);
  }
};

using Bytes = std::vector<uint8_t>;

// A byte array inside a collector root, as a script object holds its record: the collections that large
// external allocations start must keep the record's collected parts.
struct RootedArray : ByteArray, QZgc::GCRoot {
  template <class... Args>
  RootedArray(StreamToplevel* t, QZgc::GC* gc, Args&&... args)
      : ByteArray(t, gc, std::forward<Args>(args)...), GCRoot(gc) {
    set(this, sizeof(*this));
  }
};

class StreamTest : public CoreTest {
 protected:
  void SetUp() override {
    initRandomCookies();
    CoreTest::SetUp();
    toplevel = std::make_unique<RecordingToplevel>(core.get());
  }
  void TearDown() override {
    toplevel.reset();
    CoreTest::TearDown();
  }

  std::unique_ptr<RootedArray> newArray(const Bytes& bytes = {}) {
    auto a = std::make_unique<RootedArray>(toplevel.get(), gc.get());
    if (!bytes.empty()) a->write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    a->setPosition(0);
    return a;
  }
  static Bytes contents(const ByteArray& a) {
    const uint8_t* p = a.bytes();
    return p ? Bytes(p, p + a.length()) : Bytes();
  }
  // Runs f and answers whether it threw a script error of the class and id.
  bool throwsError(const std::function<void()>& f, StreamErrorClass cls, int32_t id) {
    int32_t before = toplevel->count;
    try {
      f();
    } catch (ScriptThrow&) {
      return toplevel->count == before + 1 && toplevel->lastClass == cls && toplevel->lastId == id;
    }
    return false;
  }

  std::unique_ptr<RecordingToplevel> toplevel;
};

}  // namespace korvex::testing
