#include "player/core/net/local_connection_receiver.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "player/core/net/local_connection_segment.h"
#include "tests/player/core/string_heap_fixture.h"
#include "vm/gc/gc.h"

namespace coreplayer {

struct LocalConnectionDelivery {
  int calls = 0;
};

namespace {

// First-engine objects as the legacy engine would present them: each fake object has a sandbox type, a
// collected handle, and may be unloaded and re-created at the same target path (the handle then resolves to
// the new object).
class FakeLegacyObjects : public LegacyObjectServices {
 public:
  explicit FakeLegacyObjects(QZgc::GC* gc) : gc_(gc) {}
  ScriptObject* makeObject(int32_t sandbox) {
    auto* object = reinterpret_cast<ScriptObject*>(new int(sandbox));
    objects_.push_back(object);
    sandbox_[object] = sandbox;
    return object;
  }
  ~FakeLegacyObjects() override {
    for (ScriptObject* o : objects_) delete reinterpret_cast<int*>(o);
  }
  SecurityContext* effectiveSecurityContext(ScriptObject* o) override { return context(o, 100); }
  SecurityContext* recordedSecurityContext(ScriptObject* o) override { return context(o, 200); }
  int32_t sandboxType(SecurityContext* c) override {
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(c) % 100);
  }
  ScriptObjectHandle* handleOf(ScriptObject* o) override {
    auto& h = handles_[o];
    if (!h) {
      h = static_cast<ScriptObjectHandle*>(gc_->alloc(16, QZgc::kZero));
      target_[h] = o;
    }
    return h;
  }
  ScriptObject* resolve(ScriptObjectHandle* h, int32_t) override { return target_[h]; }
  void deliverMessage(ScriptObject* owner, const uint8_t*, uint32_t length,
                      LocalConnectionDelivery* out) override {
    delivered.push_back({owner, length});
    out->calls++;
  }
  void replaceAtPath(ScriptObject* old, ScriptObject* fresh) { target_[handles_[old]] = fresh; }
  void unload(ScriptObject* old) { target_[handles_[old]] = nullptr; }

  std::vector<std::pair<ScriptObject*, uint32_t>> delivered;

 private:
  SecurityContext* context(ScriptObject* o, uintptr_t base) {
    return reinterpret_cast<SecurityContext*>(base + static_cast<uintptr_t>(sandbox_[o]));
  }
  QZgc::GC* gc_;
  std::vector<ScriptObject*> objects_;
  std::map<ScriptObject*, int32_t> sandbox_;
  std::map<ScriptObject*, ScriptObjectHandle*> handles_;
  std::map<ScriptObjectHandle*, ScriptObject*> target_;
};

class SegmentPlatform : public LocalConnectionPlatform {
 public:
  bool lock() override { return !refuse; }
  void unlock() override {}
  int32_t clock() override { return 0; }
  int32_t timeout() override { return 300; }
  bool refuse = false;
};

class LocalConnectionReceiverTest : public testing::String16Test {
 protected:
  LegacyLocalConnectionReceiver* make(ScriptObject* owner, const char* name) {
    void* memory = gc->alloc(sizeof(LegacyLocalConnectionReceiver), QZgc::kZero | QZgc::kContainsPointers);
    return new (memory) LegacyLocalConnectionReceiver(objects.get(), owner, VexilString(name));
  }
  void SetUp() override {
    String16Test::SetUp();
    objects = std::make_unique<FakeLegacyObjects>(gc.get());
    segment.attach(memory.data(), true);
  }
  void TearDown() override {
    objects.reset();
    String16Test::TearDown();
  }
  std::unique_ptr<FakeLegacyObjects> objects;
  std::vector<uint8_t> memory = std::vector<uint8_t>(LocalConnectionSegment::kSegmentSize);
  SegmentPlatform platform;
  LocalConnectionSegment segment{&platform};
};

TEST_F(LocalConnectionReceiverTest, ConstructionRegistrationAndDestruction) {
  ScriptObject* owner = objects->makeObject(2);
  auto* receiver = make(owner, "site.example:chat");
  EXPECT_EQ(receiver->sandboxType, 2);
  EXPECT_EQ(receiver->next.get(), nullptr);
  EXPECT_EQ(receiver->ownerHandle.get(), objects->handleOf(owner));
  EXPECT_STREQ(receiver->getConnectionName(), "site.example:chat");
  EXPECT_EQ(receiver->getProtocolVersion(), '3');
  EXPECT_EQ(receiver->getOwner(), owner);
  EXPECT_EQ(receiver->getOwnerEffectiveContext(), objects->effectiveSecurityContext(owner));
  EXPECT_EQ(receiver->getOwnerContext(), objects->recordedSecurityContext(owner));

  ASSERT_TRUE(registerReceiverName(segment, *receiver, *objects));
  EXPECT_EQ(segment.registrationVersion("site.example:chat", 3), 3);
  auto* same = make(objects->makeObject(2), "site.example:chat");
  EXPECT_FALSE(registerReceiverName(segment, *same, *objects));  // kind 2 after kind 2
  platform.refuse = true;
  auto* other = make(objects->makeObject(1), "other");
  EXPECT_FALSE(registerReceiverName(segment, *other, *objects));  // no lock: refused, never listed
  platform.refuse = false;
  ASSERT_TRUE(removeReceiverName(segment, *receiver));
  EXPECT_EQ(segment.registrationVersion("site.example:chat", 3), 0);

  receiver->~LegacyLocalConnectionReceiver();
  EXPECT_EQ(receiver->ownerHandle.get(), nullptr);
  EXPECT_EQ(receiver->next.get(), nullptr);
  EXPECT_EQ(receiver->connectionName.length(), 0);
  QZgc::GCObject::operator delete(receiver);
  delete same;
  delete other;
}

TEST_F(LocalConnectionReceiverTest, TheOwnerIsFoundAgainAtItsTargetPath) {
  ScriptObject* first = objects->makeObject(1);
  auto* receiver = make(first, "_chat");
  ScriptObject* recreated = objects->makeObject(1);
  objects->replaceAtPath(first, recreated);
  EXPECT_EQ(receiver->getOwner(), recreated);
  LocalConnectionDelivery out;
  receiver->deliverMessage(reinterpret_cast<const uint8_t*>("abc"), 3, &out);
  ASSERT_EQ(objects->delivered.size(), 1u);
  EXPECT_EQ(objects->delivered[0].first, recreated);
  objects->unload(first);
  EXPECT_EQ(receiver->getOwner(), nullptr);
  EXPECT_EQ(receiver->getOwnerContext(), nullptr);
  EXPECT_FALSE(registerReceiverName(segment, *receiver, *objects));
  receiver->deliverMessage(reinterpret_cast<const uint8_t*>("abc"), 3, &out);
  EXPECT_EQ(out.calls, 1);
  delete receiver;
}

}  // namespace
}  // namespace coreplayer
