// The legacy world's shared-object record: its image (the same bytes as the newer world's AMF0 body for
// the same data), hidden and native-bound properties, states of remote objects, and a store and load
// through the file system.
#include <gtest/gtest.h>

#include <filesystem>

#include "net/rtmp/script_value_codec.h"
#include "platform/host/files/file_manager.h"
#include "storage/sharedobject/shared_object_core.h"
#include "storage/sharedobject/shared_object_file.h"
#include "storage/sharedobject/shared_object_list.h"
#include "storage/sharedobject/shared_object_paths.h"
#include "tests/legacy/legacy_fixture.h"

namespace coreplayer::testing {
namespace {

using Bytes = std::vector<uint8_t>;
using storage::SharedObjectCore;

class LegacySharedObjectTest : public LegacyTest {
 protected:
  void SetUp() override {
    LegacyTest::SetUp();
    runVersion(10);
    char pattern[] = "/tmp/tarro_lso_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home = pattern;
    files = std::make_unique<host::CTFileManager>(home + "/Documents");
    list = std::make_unique<storage::SharedObjectList>(*files);
  }
  void TearDown() override {
    list.reset();
    files.reset();
    std::filesystem::remove_all(home);
    LegacyTest::TearDown();
  }
  // A registered local record with its legacy object, paths built and file loaded.
  SharedObjectCore& record(const std::string& name) {
    auto* core = new SharedObjectCore(*list, bridge.get());
    core->scriptObject = object();
    core->scriptObject->kind = storage::kObjectSharedObject;
    const std::string url = "http://example.test/old.swf";
    storage::SharedObjectPaths paths;
    EXPECT_TRUE(
        storage::buildSharedObjectPath(*list, nullptr, &url, nullptr, nullptr, name, true, &paths, false));
    core->name = name;
    core->path = paths.path;
    core->legacyPath = paths.legacyPath;
    core->loadedPath = paths.existingPath;
    core->domainDir = paths.domainDir;
    core->flags = storage::kSharedPersistentHere | storage::kSharedLocal;
    list->add(core);
    host->keep(dataOf(*core));
    core->load(paths.oldestPath);
    return *core;
  }
  ScriptObject* dataOf(SharedObjectCore& core) {
    PropertyEntry* slot = core.scriptObject->findOwn(name("data"), true);
    return slot ? atomObject(slot->plainValue()) : nullptr;
  }
  Bytes image(SharedObjectCore& core, bool* empty = nullptr) {
    ScriptValueWriter writer(nullptr, 0);
    bool e = false;
    int32_t n = storage::writeSharedObjectFile(core, writer, &e);
    if (empty) *empty = e;
    return Bytes(writer.stream.data, writer.stream.data + n);
  }

  std::string home;
  std::unique_ptr<host::CTFileManager> files;
  std::unique_ptr<storage::SharedObjectList> list;
};

TEST_F(LegacySharedObjectTest, ImageOfALegacyObject) {
  SharedObjectCore& core = record("levelData");
  ScriptObject* data = dataOf(core);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->kind, storage::kObjectSharedObjectData);
  bool empty = false;
  EXPECT_EQ(image(core, &empty).size(), 22u + 9u);
  EXPECT_TRUE(empty);
  set(data, "a", intAtom(1));
  // Hidden properties are skipped unless undefined (a removal not yet confirmed); clips are skipped.
  set(data, "hidden", intAtom(5), kPropDontEnum);
  set(data, "gone", kUndefinedValue, kPropDontEnum);
  set(data, "clip", objectAtom(host->clipObject(host->addClip("c", nullptr, "_level0.c"))));
  Bytes expected = {0x00, 0xBF, 0, 0, 0, 46, 'T', 'C', 'S', 'O', 0x00, 0x04, 0, 0, 0, 0, 0x00, 0x09};
  for (char c : std::string("levelData")) expected.push_back(uint8_t(c));
  Bytes body = {0, 0, 0, 0,    0x00, 0x01, 'a', 0x00, 0x3F, 0xF0, 0,    0,   0,
                0, 0, 0, 0x00, 0x00, 0x04, 'g', 'o',  'n',  'e',  0x06, 0x00};
  expected.insert(expected.end(), body.begin(), body.end());
  EXPECT_EQ(image(core, &empty), expected);
  EXPECT_FALSE(empty);
}

TEST_F(LegacySharedObjectTest, StoredAndLoadedAgain) {
  SharedObjectCore& core = record("progress");
  set(dataOf(core), "score", intAtom(42));
  set(dataOf(core), "who", str("me"));
  EXPECT_TRUE(core.dirty) << "a store into the data object marks the record";
  ASSERT_TRUE(core.flush(false, 0));
  EXPECT_FALSE(core.dirty);
  ASSERT_TRUE(std::filesystem::exists(core.path));
  const std::string path = core.path;
  delete &core;

  SharedObjectCore& again = record("progress");
  EXPECT_EQ(again.loadedPath, path);
  EXPECT_FALSE(again.dirty) << "the values read from the file are no change";
  ScriptObject* data = dataOf(again);
  EXPECT_EQ(text(data->findOwn(name("score"), true)->plainValue()), "42");
  EXPECT_EQ(text(data->findOwn(name("who"), true)->plainValue()), "me");

  // A remote object writes its states and marks itself for sending when one has bit 0.
  again.flags = storage::kSharedPersistentHere | storage::kSharedPersistentServer;
  again.syncStates["score"] = 3;
  Bytes bytes = image(again);
  auto* reader = new SharedObjectCore(*list, bridge.get());
  reader->scriptObject = object();
  reader->name = "progress";
  reader->flags = again.flags;
  list->add(reader);
  ASSERT_EQ(int(storage::parseSharedObjectImage(*reader, bytes.data(), int32_t(bytes.size()))),
            int(storage::ImageParse::kApplied));
  EXPECT_TRUE(reader->needsSync);
  EXPECT_EQ(reader->syncStates["score"], 1);
  EXPECT_EQ(reader->syncStates["who"], 0);
}

// ---- change tracking: owner links from the data object down, changes propagated up

class LegacyDataTrackingTest : public LegacySharedObjectTest {
 protected:
  // data[key] = value: the property store itself tracks shared data.
  void assign(ScriptObject* target, const char* key, ScriptAtom value) {
    target->setSlot(name(key), value, 0);
  }
};

TEST_F(LegacyDataTrackingTest, AnObjectUnderTwoPropertiesHasTwoNodesAndAReplacementLeavesOne) {
  SharedObjectCore& core = record("links");
  ScriptObject* data = dataOf(core);
  ScriptObject* shared = object();
  host->keep(shared);
  assign(data, "a", objectAtom(shared));
  assign(data, "b", objectAtom(shared));
  EXPECT_EQ(ownerNodeCount(shared, data), 2);
  assign(data, "b", intAtom(1));
  EXPECT_EQ(ownerNodeCount(shared, data), 1);
  assign(data, "a", kNullValue);
  EXPECT_FALSE(hasOwners(shared)) << "out of the data, out of tracking";
}

TEST_F(LegacyDataTrackingTest, ANestedChangeMarksItsDataPropertyAndTheRecord) {
  SharedObjectCore& local = record("nested");
  ScriptObject* a = object();
  host->keep(a);
  assign(dataOf(local), "a", objectAtom(a));
  // A cycle inside the data ends in linking and in propagation.
  assign(a, "self", objectAtom(a));
  EXPECT_EQ(ownerNodeCount(a, a), 1);
  local.dirty = false;
  assign(a, "b", intAtom(1));
  EXPECT_TRUE(local.dirty);
  EXPECT_FALSE(local.needsSync) << "a local object never needs a sync";

  SharedObjectCore& remote = record("remote");
  remote.flags = storage::kSharedPersistentHere;
  ScriptObject* c = object();
  host->keep(c);
  assign(dataOf(remote), "c", objectAtom(c));
  remote.syncStates.clear();
  remote.needsSync = false;
  assign(c, "d", intAtom(2));
  EXPECT_EQ(remote.syncStates["c"], 1) << "the data object's property \"c\" changed";
  EXPECT_TRUE(remote.needsSync);
}

TEST_F(LegacyDataTrackingTest, ARemoteObjectsDeletedPropertyStaysHiddenUntilConfirmed) {
  SharedObjectCore& local = record("gone");
  ScriptObject* data = dataOf(local);
  assign(data, "x", intAtom(1));
  EXPECT_TRUE(beforePropertyReplace(data, name("x")));
  EXPECT_EQ(data->findOwn(name("x"), true), nullptr) << "a local object's property goes at once";

  SharedObjectCore& remote = record("kept");
  remote.flags = storage::kSharedPersistentHere;
  ScriptObject* rdata = dataOf(remote);
  assign(rdata, "x", intAtom(1));
  EXPECT_TRUE(beforePropertyReplace(rdata, name("x")));
  PropertyEntry* slot = rdata->findOwn(name("x"), true);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->plainValue(), kUndefinedValue);
  EXPECT_TRUE(slot->attributes() & kPropDontEnum);
  EXPECT_FALSE(beforePropertyReplace(rdata, name("x"))) << "its removal is already pending";

  // A value stored over the pending removal is a live property again, changed since the last send.
  remote.syncStates.clear();
  assign(rdata, "x", intAtom(3));
  slot = rdata->findOwn(name("x"), true);
  ASSERT_NE(slot, nullptr);
  EXPECT_FALSE(slot->attributes() & kPropDontEnum);
  EXPECT_EQ(remote.syncStates["x"], 1);
  // Replacing a value of a remote object's data keeps it visible (the store does not delete first).
  assign(rdata, "x", intAtom(4));
  EXPECT_FALSE(rdata->findOwn(name("x"), true)->attributes() & kPropDontEnum);
}

}  // namespace
}  // namespace coreplayer::testing
