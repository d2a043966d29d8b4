// Domains and domain environments: chains, the toplevel walk, and the domain memory with its guard.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "diag/telemetry.h"
#include "tests/vm/lib/stream_fixture.h"
#include "vm/core/domain.h"
#include "vm/core/domain_env.h"
#include "vm/core/guarded_list.h"
#include "vm/core/toplevel.h"

namespace korvex::testing {
namespace {

class RecordingTelemetry : public Telemetry {
 public:
  void writeInt64(const char* metric, int64_t value) override { values.emplace_back(metric, value); }
  std::vector<std::pair<std::string, int64_t>> values;
};

class DomainTest : public StreamTest {
 protected:
  void SetUp() override {
    StreamTest::SetUp();
    root = std::make_unique<QZgc::GCRoot>(gc.get(), keep, sizeof keep);
    keep[0] = rootDomain = Domain::create(core.get(), nullptr);
    keep[1] = env = DomainEnv::create(core.get(), rootDomain, nullptr);
  }
  void TearDown() override {
    core->telemetry = nullptr;
    root.reset();
    StreamTest::TearDown();
  }
  std::unique_ptr<RootedArray> arrayOf(uint32_t length, uint8_t fill) {
    auto a = newArray();
    a->setLength(length);
    std::memset(a->checkedBuffer(), fill, length);
    return a;
  }
  static bool allZero(const uint8_t* p, uint32_t n) {
    for (uint32_t i = 0; i < n; i++)
      if (p[i]) return false;
    return true;
  }

  void* keep[8] = {};
  std::unique_ptr<QZgc::GCRoot> root;
  Domain* rootDomain = nullptr;
  DomainEnv* env = nullptr;
};

TEST_F(DomainTest, ChainsRunFromTheDomainToTheRootAndToplevelsAreFoundUpTheChain) {
  Domain* child = Domain::create(core.get(), rootDomain);
  Domain* grandchild = Domain::create(core.get(), child);
  keep[2] = grandchild;
  ASSERT_EQ(grandchild->chainLength(), 3u);
  EXPECT_EQ(grandchild->chainAt(0), grandchild);
  EXPECT_EQ(grandchild->chainAt(1), child);
  EXPECT_EQ(grandchild->chainAt(2), rootDomain);
  EXPECT_EQ(grandchild->root(), rootDomain);
  EXPECT_EQ(rootDomain->parent(), nullptr);

  uint32_t listed = domainEnvironments(core.get()).length();
  DomainEnv* childEnv = DomainEnv::create(core.get(), child, env);
  keep[3] = childEnv;
  EXPECT_EQ(domainEnvironments(core.get()).length(), listed + 1);
  EXPECT_EQ(childEnv->chainLength(), 2u);
  EXPECT_EQ(childEnv->parent(), env);
  EXPECT_EQ(childEnv->toplevel(), nullptr);
  Toplevel* top = Toplevel::create(core.get());
  env->setToplevel(top);
  EXPECT_EQ(childEnv->toplevel(), top);
  Toplevel* own = Toplevel::create(core.get());
  childEnv->setToplevel(own);
  EXPECT_EQ(childEnv->toplevel(), own);
}

TEST_F(DomainTest, DefaultMemoryIs1024ZeroedBytes) {
  EXPECT_EQ(env->memorySize(), 1024u);
  EXPECT_EQ(env->memoryBase(), env->defaultMemory());
  EXPECT_TRUE(allZero(env->memoryBase(), 1024));
  EXPECT_EQ(env->memoryObject(), nullptr);
}

TEST_F(DomainTest, ShortArraysAreRefusedAndTheOldMemoryStays) {
  auto big = arrayOf(2048, 0xAB);
  auto small = arrayOf(512, 0xCD);
  ASSERT_TRUE(env->setDomainMemory(big.get()));
  EXPECT_EQ(env->memoryBase(), big->bytes());
  EXPECT_EQ(env->memorySize(), 2048u);

  EXPECT_FALSE(env->setDomainMemory(small.get()));
  EXPECT_EQ(env->memoryObject(), big.get());
  EXPECT_EQ(env->memoryBase(), big->bytes());
  EXPECT_EQ(env->memorySize(), 2048u);

  // The memory follows the array as it grows and moves.
  big->setLength(70000);
  EXPECT_EQ(env->memoryBase(), big->bytes());
  EXPECT_EQ(env->memorySize(), 70000u);

  // A second array replaces the first, which loses this subscriber.
  auto other = arrayOf(4096, 1);
  ASSERT_TRUE(env->setDomainMemory(other.get()));
  EXPECT_EQ(big->subscriberCount(), 0u);
  EXPECT_EQ(env->memorySize(), 4096u);

  ASSERT_TRUE(env->setDomainMemory(nullptr));
  EXPECT_EQ(other->subscriberCount(), 0u);
  EXPECT_EQ(env->memoryObject(), nullptr);
  EXPECT_EQ(env->memoryBase(), env->defaultMemory());
  EXPECT_EQ(env->memorySize(), 1024u);
  EXPECT_TRUE(allZero(env->memoryBase(), 1024));
}

TEST_F(DomainTest, NotificationsSelectTheDefaultBelow1024CapTheSizeAndReportToTelemetry) {
  RecordingTelemetry telemetry;
  telemetry.active = true;
  core->telemetry = &telemetry;
  static uint8_t bytes[16];
  struct Case {
    uint32_t length;
    bool defaultMemory;
    uint32_t size;
  } cases[] = {
      {3u << 30, false, 0x7FFFFFFFu},
      {0xFFFFFFFFu, false, 0x7FFFFFFFu},
      {0x7FFFFFFFu, false, 0x7FFFFFFFu},
      {1024, false, 1024},
      {1023, true, 1024},
      {0, true, 1024},
  };
  for (const Case& c : cases) {
    env->bytesChanged(bytes, c.length);
    EXPECT_EQ(env->memorySize(), c.size) << c.length;
    EXPECT_EQ(env->memoryBase(), c.defaultMemory ? env->defaultMemory() : bytes) << c.length;
    ASSERT_FALSE(telemetry.values.empty());
    EXPECT_EQ(telemetry.values.back().first, ".mem.bytearray.tovrel");
    EXPECT_EQ(telemetry.values.back().second, int64_t{c.size >> 10});
  }
}

using DomainDeathTest = DomainTest;

TEST_F(DomainDeathTest, ATamperedGuardEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    int word;
    std::function<void(DomainEnv*)> use;
  } cases[] = {
      {0, [](DomainEnv* e) { e->bytesChanged(nullptr, 2048); }},
      {1, [](DomainEnv* e) { (void)e->memoryBase(); }},
      {2, [](DomainEnv* e) { (void)e->memorySize(); }},
      {3, [](DomainEnv* e) { (void)e->memoryBase(); }},
  };
  for (const Case& c : cases) {
    EXPECT_DEATH(
        {
          env->guardRecordForTest()[c.word] ^= 0x40;
          c.use(env);
        },
        "")
        << c.word;
  }
  // Untampered, every reader passes.
  EXPECT_EQ(env->memorySize(), 1024u);
  EXPECT_NE(env->memoryBase(), nullptr);
}

}  // namespace
}  // namespace korvex::testing
