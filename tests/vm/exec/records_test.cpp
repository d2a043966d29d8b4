// Compiled-code records: stubs matched by digest, one parse per record and core, the list of parsed
// pools losing a pool's pair when the pool dies, dependents loaded once, and methods bound to the
// record's compiled code.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/vm/core/attached_debugger.h"
#include "tests/vm/exec/loader_fixture.h"
#include "vm/core/debugger.h"
#include "vm/core/method_info.h"

namespace korvex::testing {
namespace {

uint64_t fortyTwo(MethodEnv*, uint32_t, uint64_t*) {
  return 42;
}

// A record over its own block (two methods), with a digest of one repeated byte.
struct TestRecord {
  CompiledLibraryRecord record{};
  std::vector<uint8_t> block;
  CompiledMethodAdapter compiled[2] = {nullptr, &fortyTwo};
  int32_t marks[2] = {0, 1};
  std::vector<CompiledLibraryRecord*> dependents;

  explicit TestRecord(uint8_t tag, const std::vector<std::string>& strings = {}) {
    AbcBuilder b;
    for (const std::string& s : strings) b.str(s);
    b.method();
    b.method();
    b.addBody(0);
    b.addBody(1);
    block = b.bytes();
    std::memset(record.digest, tag, sizeof record.digest);
    record.block = block.data();
    record.blockLength = block.size();
    record.compiledMethods = compiled;
    record.methodCount = 2;
    record.methodMarks = marks;
  }
  ~TestRecord() { std::free(record.parsedPools.begin); }
  void dependOn(std::vector<CompiledLibraryRecord*> list) {
    dependents = std::move(list);
    record.dependents = dependents.data();
    record.dependentCount = dependents.size();
  }
  std::vector<uint8_t> stub(size_t length = kStubLength) const {
    std::vector<uint8_t> s(length, 0);
    for (size_t i = 4; i < length && i < 24; i++) s[i] = record.digest[i - 4];
    return s;
  }
};

class RecordTest : public LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    list = {&first.record, &second.record};
    setCompiledLibraryList(list.data(), list.size());
  }
  void TearDown() override {
    setCompiledLibraryList(nullptr, 0);
    LoaderTest::TearDown();
  }
  // A movie's block: decoded without a binder, not kept by the test.
  PoolObject* decodeMovie(const std::vector<uint8_t>& bytes, AvmCore* in = nullptr) {
    AvmCore* c = in ? in : core.get();
    ScriptBuffer* buffer = ScriptBuffer::create(c->gc(), bytes.data(), bytes.size());
    return decodeAbc(c, buffer, in ? nullptr : toplevel, nullptr, nullptr, 0);
  }

  TestRecord first{0x11}, second{0x22};
  std::vector<CompiledLibraryRecord*> list;
};

TEST_F(RecordTest, StubDecodesToOnePoolPerCore) {
  std::vector<uint8_t> stub = second.stub();
  PoolObject* pool = decodeMovie(stub);
  keep[20] = pool;
  EXPECT_EQ(decodeMovie(stub), pool);
  EXPECT_EQ(pool->origin(), &second.record);
  EXPECT_EQ(parsedPoolCount(&second.record), 1u);
  EXPECT_EQ(parsedPoolCount(&first.record), 0u);

  {
    QZgc::GC otherGC(QZgc::GCHeap::instance(), QZgc::CollectorConfig());
    QZgc::GCEnterGuard entered(&otherGC);
    TestCore other(&otherGC, 0);
    PoolObject* otherPool = decodeMovie(stub, &other);
    EXPECT_NE(otherPool, pool);
    EXPECT_EQ(decodeMovie(stub, &other), otherPool);
    EXPECT_EQ(parsedPoolCount(&second.record), 2u);
  }
  // The other core's pool died with its collector and took its pair along.
  EXPECT_EQ(parsedPoolCount(&second.record), 1u);
  EXPECT_EQ(decodeMovie(stub), pool);
}

TEST_F(RecordTest, BadStubsAreCorrupt) {
  std::vector<uint8_t> unknown = first.stub();
  unknown[10] ^= 0xFF;
  std::vector<uint8_t> versioned = first.stub();
  versioned[0] = 0x10;
  versioned[2] = 0x2E;
  for (const auto& bytes : {first.stub(25), first.stub(23), unknown, versioned})
    EXPECT_EQ(errorOf([&] { decodeMovie(bytes); }), 1107);
  setCompiledLibraryList(nullptr, 0);
  EXPECT_EQ(errorOf([&] { decodeMovie(first.stub()); }), 1107);
}

TEST_F(RecordTest, DeadPoolLeavesTheListAndIsParsedAfresh) {
  decodeMovie(first.stub());
  ASSERT_EQ(parsedPoolCount(&first.record), 1u);
  gc->collect(false);
  EXPECT_EQ(parsedPoolCount(&first.record), 0u);
  PoolObject* fresh = decodeMovie(first.stub());
  keep[20] = fresh;
  EXPECT_EQ(parsedPoolCount(&first.record), 1u);
  EXPECT_EQ(findParsedPool(&first.record, core.get()), fresh);
}

TEST_F(RecordTest, FailedParseLeavesNoPair) {
  first.block.resize(first.block.size() - 3);
  first.record.blockLength = first.block.size();
  EXPECT_EQ(errorOf([&] { decodeMovie(first.stub()); }), 1107);
  EXPECT_EQ(parsedPoolCount(&first.record), 0u);
}

TEST_F(RecordTest, DependentsThatNameEachOtherLoadOnce) {
  first.dependOn({&second.record});
  second.dependOn({&first.record, &second.record});
  PoolObject* pool = loadCompiledRecord(core.get(), &first.record, toplevel, nullptr, 0);
  keep[20] = pool;
  keep[21] = findParsedPool(&second.record, core.get());
  EXPECT_EQ(parsedPoolCount(&first.record), 1u);
  EXPECT_EQ(parsedPoolCount(&second.record), 1u);
  EXPECT_EQ(loadCompiledRecord(core.get(), &first.record, toplevel, nullptr, 0), pool);
  EXPECT_EQ(parsedPoolCount(&first.record), 1u);
}

TEST_F(RecordTest, MethodsBindToCompiledCode) {
  PoolObject* pool = decodeMovie(first.stub());
  keep[20] = pool;
  MethodInfo* bytecode = pool->getMethod(0);
  MethodInfo* compiled = pool->getMethod(1);
  EXPECT_FALSE(bytecode->isNative());
  EXPECT_NE(bytecode->body(), MethodInfo::kNoPosition);
  EXPECT_TRUE(compiled->isNative());
  EXPECT_FALSE(compiled->flags() & MethodInfo::kHasBody);
  EXPECT_EQ(compiled->body(), MethodInfo::kNoPosition);  // its body is ignored
  EXPECT_TRUE(compiled->extraFlags() & MethodInfo::kCompiledWritten);
  EXPECT_TRUE(compiled->extraFlags() & MethodInfo::kFromCompiledRecord);
  EXPECT_EQ(compiled->nativeEntry(), &invokeCompiledMethod);
  EXPECT_EQ(compiled->implementationWord(0), reinterpret_cast<uint64_t>(&fortyTwo));
  EXPECT_FALSE(pool->isNativeLibrary());
}

// With a debugger attached, a stub's pool takes its source files, lines and register names from the
// record's debug table; out-of-range string indexes name nothing. Without a debugger nothing is recorded.
TEST_F(RecordTest, DebuggerTakesLinesAndNamesFromTheRecordsTable) {
  // The record outlives the core (a core that goes away takes its pools out of its records' lists).
  static TestRecord third(0x33, {"main.as", "count"});  // strings 1 and 2
  const uint32_t names[3] = {0, 2, 99};
  const uint32_t lines[2] = {7, 12};
  const DebugTableEntry table[2] = {{3, 1, 1, 0, names, 2, 0, lines}, {0, 0, 0, 0, nullptr, 0, 0, nullptr}};
  third.record.debugTable = table;
  list.push_back(&third.record);
  setCompiledLibraryList(list.data(), list.size());

  keep[20] = decodeMovie(first.stub());  // first has no table: no debugger either way
  AttachedDebugger debugger(core.get());
  PoolObject* pool = decodeMovie(third.stub());
  keep[21] = pool;
  AbcInfo* info = debugger.abcFor(pool);
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(info->sourceFileCount(), 1);
  SourceFile* file = info->sourceFileAt(0);
  EXPECT_EQ(file->name(), "main.as");
  EXPECT_TRUE(file->isValidLine(7));
  EXPECT_TRUE(file->isValidLine(12));
  EXPECT_FALSE(file->isValidLine(8));
  ASSERT_EQ(file->functionCount(), 1);
  EXPECT_EQ(file->functionAt(0), pool->getMethod(0));

  const MethodDebugRecord* record = debugger.debugRecord(pool->getMethod(0));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->registerCount, 3);
  EXPECT_EQ(record->codeLength, -1);
  EXPECT_EQ(record->firstLine, 7);
  EXPECT_EQ(record->lastLine, 12);
  ASSERT_EQ(record->registerNames.size(), 1u);
  EXPECT_EQ(record->registerNames.at(1), "count");
  // Registered once: the loader's later notice of the same pool changes nothing.
  debugger.processPool(pool);
  EXPECT_EQ(debugger.abcCount(), 1);
}

}  // namespace
}  // namespace korvex::testing
