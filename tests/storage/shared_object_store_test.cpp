// The record's life on the device: loading, change detection, flush with the storage limit, the store's
// file operations (counted), emptied objects, migration from the oldest location, a full disk, the domain
// delete and disk usage, and the game's two objects read back by a new player over the same sandbox.
#include <gtest/gtest.h>

#include "tests/storage/shared_object_world.h"

namespace coreplayer::storage::testing {
namespace {

class SharedObjectStoreTest : public SharedObjectWorld {};

TEST_F(SharedObjectStoreTest, UnchangedObjectsTouchNoFileAndLoadingIsNotAChange) {
  TestOwner& o = owner(3, 0);
  set(data(o), "a", integer(1));
  SharedObjectCoreAS3& core = localObject(o, "progress");
  EXPECT_FALSE(core.dirty);
  ASSERT_TRUE(core.flush(false, 0));
  EXPECT_TRUE(exists(core.path));
  EXPECT_EQ(fileBytes(core.path), image(core));
  EXPECT_FALSE(exists(core.path.substr(0, core.path.size() - 2) + "xx")) << "no temporary file is left";
  int before = calls->total();
  EXPECT_TRUE(core.flush(false, 0));
  EXPECT_EQ(calls->total(), before) << "a second flush writes nothing";

  // A new player loads it: the data is back, the object is not dirty, and a flush touches nothing.
  openSandbox();
  TestOwner& again = owner(4, 0);
  SharedObjectCoreAS3& loaded = localObject(again, "progress");
  EXPECT_EQ(number(get(data(again), "a")), 1);
  EXPECT_FALSE(loaded.dirty);
  int afterLoad = calls->total();
  EXPECT_TRUE(loaded.flush(false, 0));
  EXPECT_EQ(calls->total(), afterLoad);
  // A change is seen and stored.
  set(data(again), "a", integer(2));
  EXPECT_TRUE(loaded.flush(false, 0));
  EXPECT_GT(calls->writes, 0);
  EXPECT_FALSE(loaded.dirty);
}

TEST_F(SharedObjectStoreTest, EmptiedObjectDeletesBothFiles) {
  TestOwner& o = owner(3, 0);
  set(data(o), "a", integer(1));
  SharedObjectCoreAS3& core = localObject(o, "progress");
  ASSERT_TRUE(core.flush(false, 0));
  Bytes old = fileBytes(core.path);
  std::filesystem::create_directories(std::filesystem::path(core.legacyPath).parent_path());
  ASSERT_TRUE(files->writeFileBytes(core.legacyPath, old.data(), old.size(), 1));
  o.resetData();
  EXPECT_TRUE(core.flush(false, 0));
  EXPECT_FALSE(exists(core.path));
  EXPECT_FALSE(exists(core.legacyPath));
}

TEST_F(SharedObjectStoreTest, OldestLocationIsMigratedAtLoad) {
  // A file written where the oldest players kept it: root 0 + the relative path before escaping.
  TestOwner& writer = owner(3, 0);
  set(data(writer), "a", integer(5));
  const std::string url = "http://example.test/caf\xC3\xA9.swf";
  SharedObjectPaths paths;
  ASSERT_TRUE(buildSharedObjectPath(*list, nullptr, &url, nullptr, nullptr, "progress", true, &paths, false));
  cores.push_back(std::make_unique<SharedObjectCoreAS3>(*list, writer));
  cores.back()->name = "progress";
  Bytes bytes = image(*cores.back());
  std::filesystem::create_directories(std::filesystem::path(paths.oldestPath).parent_path());
  ASSERT_TRUE(files->writeFileBytes(paths.oldestPath, bytes.data(), bytes.size(), 1));

  ASSERT_NE(paths.oldestPath, paths.legacyPath);
  TestOwner& o = owner(4, 0);
  SharedObjectCoreAS3& core = localObject(o, "progress", url);
  EXPECT_EQ(number(get(data(o), "a")), 5);
  EXPECT_TRUE(exists(core.path)) << "written at the current location at once";
  EXPECT_FALSE(exists(paths.oldestPath)) << "the old file is deleted";
  EXPECT_FALSE(core.dirty);
}

TEST_F(SharedObjectStoreTest, LeftoverTemporaryFileIsRemovedNotRead) {
  TestOwner& o = owner(3, 0);
  set(data(o), "a", integer(1));
  SharedObjectCoreAS3& core = localObject(o, "progress");
  ASSERT_TRUE(core.flush(false, 0));
  const std::string temporary = core.path.substr(0, core.path.size() - 2) + "xx";
  set(data(o), "a", integer(9));
  Bytes newer = image(core);
  ASSERT_TRUE(files->writeFileBytes(temporary, newer.data(), newer.size(), 1));
  openSandbox();
  TestOwner& again = owner(4, 0);
  localObject(again, "progress");
  EXPECT_EQ(number(get(data(again), "a")), 1) << "the target is read, never the temporary file";
  EXPECT_FALSE(exists(temporary));
}

TEST_F(SharedObjectStoreTest, StorageLimitAndAFullDisk) {
  TestOwner& o = owner(3, 0);
  set(data(o), "a", integer(1));
  SharedObjectCoreAS3& core = localObject(o, "progress");
  list->settings.storageLimit = -1;
  EXPECT_FALSE(core.flush(false, 0)) << "no storage allowed";
  EXPECT_TRUE(core.dirty);
  EXPECT_TRUE(core.flush(true, 0)) << "a forced flush ignores the limit";
  list->settings.storageLimit = -2;
  set(data(o), "a", integer(2));
  EXPECT_TRUE(core.flush(false, 0));
  const Bytes stored = fileBytes(core.path);

  // ENOSPC on the write, then the free-space rule: the old file stays, dirty stays set.
  set(data(o), "a", integer(3));
  calls->full = true;
  EXPECT_FALSE(core.flush(false, 0));
  EXPECT_EQ(files->getLastError(), host::kFileNoSpace);
  EXPECT_TRUE(core.dirty);
  EXPECT_EQ(fileBytes(core.path), stored);
  calls->full = false;
  files->setMinimumFreeBytesForWrites(1e300);
  EXPECT_FALSE(core.flush(false, 0));
  EXPECT_EQ(files->getLastError(), host::kFileNoSpace);
  EXPECT_EQ(fileBytes(core.path), stored);
  EXPECT_FALSE(exists(core.path.substr(0, core.path.size() - 2) + "xx"));
  files->setMinimumFreeBytesForWrites(0);
  EXPECT_TRUE(core.flush(false, 0));
  EXPECT_NE(fileBytes(core.path), stored);
}

TEST_F(SharedObjectStoreTest, RecordsDifferBySecureFlag) {
  TestOwner& plain = owner(3, 0);
  TestOwner& secure = owner(4, 0);
  SharedObjectCoreAS3& a = localObject(plain, "x");
  SharedObjectCoreAS3& b = localObject(secure, "x", "http://example.test/games/puzzle.swf", true);
  EXPECT_EQ(a.key, b.key);
  EXPECT_EQ(list->find(a.key, nullptr, false, false), &a);
  EXPECT_EQ(list->find(a.key, nullptr, false, true), &b);
  EXPECT_NE(a.path, b.path);
  const std::string uri = "rtmp://example.test/app";
  EXPECT_EQ(list->find(a.key, &uri, false, false), nullptr) << "local records are not remote ones";
}

TEST_F(SharedObjectStoreTest, DomainDeleteAndDiskUsage) {
  TestOwner& o = owner(3, 0);
  set(data(o), "a", integer(1));
  SharedObjectCoreAS3& core = localObject(o, "progress");
  ASSERT_TRUE(core.flush(false, 0));
  const std::string url = "http://example.test/games/puzzle.swf";
  const int64_t fileSize = int64_t(fileBytes(core.path).size());
  ASSERT_LT(fileSize, 1024);
  EXPECT_EQ(sharedObjectDiskUsage(*list, url), 1024) << "every file counts at least 1024 bytes";
  const std::string big = core.domainDir + "/big.sol";
  Bytes bytes(5000, 1);
  ASSERT_TRUE(files->writeFileBytes(big, bytes.data(), bytes.size(), 1));
  EXPECT_EQ(sharedObjectDiskUsage(*list, url), 1024 + 5000);
  EXPECT_EQ(sharedObjectDiskUsageOf(*list, core.domainDir, core.path), 5000) << "the excluded file";

  // A link inside the domain points at a directory elsewhere: never followed, by the walk or the delete.
  const std::string outside = home + "/outside";
  std::filesystem::create_directories(outside);
  ASSERT_TRUE(files->writeFileBytes(outside + "/keep.txt", bytes.data(), bytes.size(), 1));
  std::filesystem::create_directory_symlink(outside, core.domainDir + "/link");
  EXPECT_EQ(sharedObjectDiskUsage(*list, url), 1024 + 5000);
  core.dirty = false;
  EXPECT_TRUE(deleteSharedObjects(*list, url));
  EXPECT_FALSE(exists(core.path));
  EXPECT_TRUE(exists(outside + "/keep.txt"));
  EXPECT_TRUE(core.dirty) << "the live object writes its file again";
  EXPECT_TRUE(core.flush(false, 0));
  EXPECT_TRUE(exists(core.path));
}

TEST_F(SharedObjectStoreTest, GameObjectsReadBackByANewPlayer) {
  const std::string url = "app:/Plexor.swf";
  TestOwner& user = owner(3, 3);
  set(data(user), "settings", str("true_true_1_5"));
  TestOwner& level = owner(4, 3);
  Atom levels = construct(cls(scripts_core::testing::ids::kClass_Array));
  keep[5] = object(levels);
  for (uint32_t i = 0; i < 200; ++i) object(levels)->setUintProperty(i, num(i * 1.5));
  set(data(level), "levels", levels);
  SharedObjectCoreAS3& u = localObject(user, "plexorPlinthorUserDataV5", url);
  SharedObjectCoreAS3& l = localObject(level, "plexorPlinthorLevelDataV18", url);
  ASSERT_TRUE(u.flush(false, 0));
  ASSERT_TRUE(l.flush(false, 0));
  const Bytes userImage = fileBytes(u.path);
  const size_t encodingAt = 18 + std::string("plexorPlinthorUserDataV5").size();
  EXPECT_EQ(Bytes(userImage.begin() + encodingAt, userImage.begin() + encodingAt + 4), (Bytes{0, 0, 0, 3}));
  const Bytes levelImage = fileBytes(l.path);

  openSandbox();
  TestOwner& user2 = owner(6, 3);
  TestOwner& level2 = owner(7, 3);
  SharedObjectCoreAS3& u2 = localObject(user2, "plexorPlinthorUserDataV5", url);
  SharedObjectCoreAS3& l2 = localObject(level2, "plexorPlinthorLevelDataV18", url);
  EXPECT_EQ(text(get(data(user2), "settings")), "true_true_1_5");
  Atom back = get(data(level2), "levels");
  ASSERT_EQ(number(get(back, "length")), 200);
  for (uint32_t i = 0; i < 200; ++i) ASSERT_EQ(number(object(back)->getUintProperty(i)), i * 1.5) << i;
  EXPECT_EQ(image(u2), userImage);
  EXPECT_EQ(image(l2), levelImage);
  EXPECT_FALSE(u2.dirty);
  EXPECT_FALSE(l2.dirty);
}

TEST_F(SharedObjectStoreTest, ServicePassesAndTheRootClear) {
  TestOwner& o = owner(3, 0);
  set(data(o), "a", integer(1));
  SharedObjectCoreAS3& core = localObject(o, "progress");
  SharedObjectList& part = *list;
  coreplayer::SharedObjectList& asPart = part;
  asPart.flush(2);
  EXPECT_FALSE(exists(core.path)) << "the frame pass flushes nothing by itself";
  core.closePending = true;
  asPart.flush(2);
  EXPECT_FALSE(core.closePending);
  EXPECT_TRUE(exists(core.path)) << "the deferred close ran and flushed";
  set(data(o), "a", integer(2));
  const std::string path = core.path;
  asPart.close();
  EXPECT_EQ(list->head, nullptr) << "every record destroyed";
  openSandbox();
  TestOwner& again = owner(4, 0);
  localObject(again, "progress");
  EXPECT_EQ(number(get(data(again), "a")), 2) << "the clear flushed before destroying";
}

TEST_F(SharedObjectStoreTest, RemoteObjectsKeepTheirStates) {
  TestOwner& o = owner(3, 0);
  set(data(o), "a", integer(1));
  set(data(o), "b", integer(2));
  o.pending["b"] = 3;
  cores.push_back(std::make_unique<SharedObjectCoreAS3>(*list, o));
  SharedObjectCore& remote = *cores.back();
  remote.name = "r";
  remote.flags = kSharedPersistentHere | kSharedPersistentServer;
  Bytes bytes = image(remote);
  EXPECT_EQ(bytes.back(), 3) << "a remote object writes its real state";

  TestOwner& back = owner(4, 0);
  cores.push_back(std::make_unique<SharedObjectCoreAS3>(*list, back));
  SharedObjectCore& reader = *cores.back();
  reader.name = "r";
  reader.flags = remote.flags;
  ASSERT_EQ(parseSharedObjectImage(reader, bytes.data(), int32_t(bytes.size())), ImageParse::kApplied);
  EXPECT_EQ(back.pending.count("a"), 0u);
  EXPECT_EQ(back.pending["b"], 1) << "any other state is entered as changed";
  EXPECT_TRUE(reader.needsSync);
  // A local object writes 0 and ignores the byte.
  reader.flags = kSharedPersistentHere | kSharedLocal;
  EXPECT_EQ(image(reader).back(), 0);
}

}  // namespace
}  // namespace coreplayer::storage::testing
