// The pool environment: one method-environment entry per method, a binding cache even for a pool without
// names, invocation counters only with a debugger attached at creation, and the pool kept alive by it.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/vm/core/attached_debugger.h"
#include "tests/vm/exec/loader_fixture.h"
#include "vm/exec/pool_env.h"

namespace korvex::testing {
namespace {

TEST_F(LoaderTest, PoolEnvironmentTables) {
  AbcBuilder b;
  for (int i = 0; i < 300; i++) b.method();
  b.qname(b.publicNs(), "x");
  PoolObject* pool = decode(b);
  PoolEnv* env = PoolEnv::create(pool, nullptr, nullptr);
  keep[20] = env;
  EXPECT_EQ(env->methodEnvCount(), 300u);
  for (uint32_t i = 0; i < env->methodEnvCount(); i++) EXPECT_EQ(env->methodEnv(i), nullptr);
  EXPECT_EQ(env->bindingCache()->count(), 2u);
  EXPECT_EQ(env->invocationCounts(), nullptr);

  PoolObject* bare = decode(AbcBuilder());
  auto debugger = std::make_unique<AttachedDebugger>(core.get());
  PoolEnv* watched = PoolEnv::create(bare, nullptr, nullptr);
  debugger.reset();
  keep[21] = watched;
  EXPECT_EQ(watched->bindingCache()->count(), 1u);  // entry 0 of the empty multiname table
  ASSERT_NE(watched->invocationCounts(), nullptr);
  EXPECT_EQ(watched->invocationCounts()[0], 0u);
}

TEST_F(LoaderTest, PoolEnvironmentKeepsItsPoolAlive) {
  AbcBuilder b;
  b.method();
  std::vector<uint8_t> block = b.bytes();
  CompiledLibraryRecord record{};
  record.block = block.data();
  record.blockLength = block.size();
  PoolObject* pool = loadCompiledRecord(core.get(), &record, toplevel, nullptr, 0);
  keep[20] = PoolEnv::create(pool, nullptr, nullptr);
  gc->collect(false);
  EXPECT_EQ(findParsedPool(&record, core.get()), pool);
  keep[20] = nullptr;
  gc->collect(false);
  EXPECT_EQ(parsedPoolCount(&record), 0u);
}

}  // namespace
}  // namespace korvex::testing
