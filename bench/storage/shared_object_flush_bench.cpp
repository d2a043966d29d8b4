// Flushing a changed shared object (build the image, compare it with the last one, store it atomically)
// against the raw file work alone on the same bytes in the same run: write a temporary file, fsync it,
// rename it over the target. Two objects: the game's level object (200 numbers in AMF3) and one of 10000
// properties. The ratio says what the image building and the comparison add to the disk's own cost.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/compare.h"
#include "platform/host/files/file_manager.h"
#include "storage/sharedobject/shared_object_file.h"
#include "storage/sharedobject/shared_object_list.h"
#include "storage/sharedobject/shared_object_paths.h"
#include "tests/storage/test_owner.h"
#include "tests/support/library_world.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"

namespace {

using namespace coreplayer::storage;

constexpr int32_t kObjectClass = 0;

struct World {
  tarro::support::LibraryWorld lib{256 * 1024};
  std::string home;
  std::unique_ptr<host::CTFileManager> files;
  std::unique_ptr<SharedObjectList> list;

  World() {
    char pattern[] = "/tmp/tarro_so_bench_XXXXXX";
    home = mkdtemp(pattern);
    files = std::make_unique<host::CTFileManager>(home + "/Documents");
    files->setMinimumFreeBytesForWrites(0);
    list = std::make_unique<SharedObjectList>(*files);
  }
  ~World() {
    list.reset();
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;
};

World& world() {
  static World* w = new World;
  return *w;
}

void setNumber(korvex::Toplevel* toplevel, korvex::ScriptObject* object, const std::string& name, double v) {
  korvex::AvmCore* core = toplevel->core();
  toplevel->setPublicProperty(object, core->internStringLatin1(name.c_str()), core->doubleToAtom(v));
}

// The raw peer: the same bytes through a temporary file, fsync and rename.
void rawStore(const std::string& target, const uint8_t* bytes, size_t length) {
  const std::string temporary = target + ".tmp";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) std::abort();
  if (::write(fd, bytes, length) != ssize_t(length) || ::fsync(fd) != 0) std::abort();
  ::close(fd);
  if (std::rename(temporary.c_str(), target.c_str()) != 0) std::abort();
}

void flushObject(benchmark::State& state, int properties, uint32_t encoding, int slot) {
  World& w = world();
  korvex::Toplevel* toplevel = w.lib.toplevel;
  coreplayer::storage::testing::TestOwner owner(toplevel, &w.lib.keep[slot], encoding);
  korvex::ScriptObject* data = owner.data();
  if (properties == 200) {
    korvex::ArrayObject* levels = korvex::ArrayClass::of(toplevel)->newArray(200);
    levels->incrementRef();
    for (uint32_t i = 0; i < 200; ++i) levels->setUintProperty(i, toplevel->core()->doubleToAtom(i * 1.5));
    toplevel->setPublicProperty(data, toplevel->core()->internStringLatin1("levels"), levels->toAtom());
  } else {
    for (int i = 0; i < properties; ++i)
      setNumber(toplevel, data, std::string(1, 'p') += std::to_string(i), i);
  }
  SharedObjectCoreAS3 core(*w.list, owner);
  const std::string url = "http://example.test/bench.swf";
  SharedObjectPaths paths;
  const std::string name = "bench" + std::to_string(properties);
  if (!buildSharedObjectPath(*w.list, nullptr, &url, nullptr, nullptr, name, true, &paths, false))
    std::abort();
  core.name = name;
  core.path = paths.path;
  core.flags = kSharedPersistentHere | kSharedLocal;
  const std::string peerTarget = paths.path + ".peer";
  double counter = 0;
  tarro::bench::compareWithPeer(
      state,
      [&] {
        // A change, so that every flush stores.
        setNumber(toplevel, data, "changed", ++counter);
        if (!core.flush(false, 0)) std::abort();
      },
      // The bytes the flush just stored (its image is the last one compared).
      [&] { rawStore(peerTarget, owner.image(), size_t(owner.imageLength())); });
  state.counters["image_bytes"] = double(owner.imageLength());
}

void BM_FlushLevelObject(benchmark::State& state) {
  flushObject(state, 200, 3, 3);
}
void BM_FlushTenThousandProperties(benchmark::State& state) {
  flushObject(state, 10000, 3, 4);
}

BENCHMARK(BM_FlushLevelObject)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlushTenThousandProperties)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
