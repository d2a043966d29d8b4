// The shared-object tests' world: the builtin library (for the values the bodies carry), a sandbox home in
// a fresh temporary directory with its documents directory, the file manager over it (its POSIX calls
// counted, and failing with ENOSPC on request), the player's shared-object list, and script owners whose
// data objects stay rooted.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/rtmp/script_value_codec.h"
#include "platform/host/files/file_manager.h"
#include "storage/sharedobject/shared_object_core.h"
#include "storage/sharedobject/shared_object_file.h"
#include "storage/sharedobject/shared_object_list.h"
#include "storage/sharedobject/shared_object_paths.h"
#include "tests/scripts/core/amf_world.h"
#include "tests/storage/test_owner.h"
#include "vm/lib/vm_string.h"

namespace coreplayer::storage::testing {

using korvex::Atom;
using scripts_core::testing::Bytes;

// The POSIX calls behind file objects, counted; writes fail with ENOSPC while `full` is set.
class CountingFileCalls : public host::FileCalls {
 public:
  int open(const char* path, int flags, mode_t mode) override {
    ++opens;
    return host::FileCalls::open(path, flags, mode);
  }
  ssize_t write(int fd, const void* buffer, size_t count) override {
    ++writes;
    if (full) {
      errno = ENOSPC;
      return -1;
    }
    return host::FileCalls::write(fd, buffer, count);
  }
  int sync(int fd) override {
    ++syncs;
    return host::FileCalls::sync(fd);
  }
  int total() const { return opens + writes + syncs; }
  int opens = 0;
  int writes = 0;
  int syncs = 0;
  bool full = false;
};

class SharedObjectWorld : public scripts_core::testing::AmfWorld {
 protected:
  void SetUp() override {
    AmfWorld::SetUp();
    char pattern[] = "/tmp/tarro_so_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home = pattern;
    openSandbox();
  }
  void TearDown() override {
    cores.clear();
    list.reset();
    owners.clear();
    files.reset();
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    AmfWorld::TearDown();
  }
  // A new player over the same sandbox: a fresh file manager and list.
  void openSandbox() {
    cores.clear();
    list.reset();
    files = std::make_unique<host::CTFileManager>(home + "/Documents");
    calls = std::make_shared<CountingFileCalls>();
    files->useFileCalls(calls);
    list = std::make_unique<SharedObjectList>(*files);
  }

  // A newer-world object whose data lives in root slot `slot` (3..9).
  TestOwner& owner(int slot, uint32_t encoding = 0) {
    owners.push_back(std::make_unique<TestOwner>(toplevel, &keep[slot], encoding));
    return *owners.back();
  }
  Atom data(TestOwner& o) { return o.data()->toAtom(); }

  // A registered local object of a page URL, its paths built and its file loaded.
  SharedObjectCoreAS3& localObject(TestOwner& o, const std::string& name,
                                   const std::string& url = "http://example.test/games/puzzle.swf",
                                   bool secure = false) {
    auto core = std::make_unique<SharedObjectCoreAS3>(*list, o);
    SharedObjectPaths paths;
    EXPECT_TRUE(buildSharedObjectPath(*list, nullptr, &url, nullptr, nullptr, name, true, &paths, secure))
        << name;
    core->name = name;
    core->key = paths.key;
    core->path = paths.path;
    core->legacyPath = paths.legacyPath;
    core->loadedPath = paths.existingPath;
    core->domainDir = paths.domainDir;
    core->legacyDomainDir = paths.legacyDomainDir;
    core->storageKey = paths.storageKey;
    core->flags = kSharedPersistentHere | kSharedLocal | (secure ? kSharedSecure : 0);
    SharedObjectCoreAS3& r = *core;
    list->add(core.release());
    r.load(paths.oldestPath);
    return r;
  }
  // The image of an object as the file holds it.
  Bytes image(SharedObjectCore& core, bool* empty = nullptr) {
    ScriptValueWriter writer(core.toplevel(), 0);
    bool e = false;
    int32_t n = writeSharedObjectFile(core, writer, &e);
    if (empty) *empty = e;
    return Bytes(writer.stream.data, writer.stream.data + n);
  }
  static Bytes fileBytes(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    Bytes b;
    int c;
    while ((c = std::fgetc(f)) != EOF) b.push_back(uint8_t(c));
    std::fclose(f);
    return b;
  }
  static bool exists(const std::string& path) { return std::filesystem::exists(path); }

  std::string home;
  std::unique_ptr<host::CTFileManager> files;
  std::shared_ptr<CountingFileCalls> calls;
  std::unique_ptr<SharedObjectList> list;
  std::vector<std::unique_ptr<TestOwner>> owners;
  std::vector<std::unique_ptr<SharedObjectCore>> cores;  // records outside the list
};

}  // namespace coreplayer::storage::testing
