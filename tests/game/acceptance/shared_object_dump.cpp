// Prints the data of one shared-object file as the storage layer reads it back: `shared_object_dump FILE`
// loads the file into a local object named after the file (its name without the extension) over the builtin
// library and writes one "name=value" line per property, in enumeration order, each value as its ToString.
// Exit 2 when the file cannot be read, 3 when the reader refuses it or it holds another object.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/storage/shared_object_world.h"

namespace coreplayer::storage::testing {
namespace {

class SharedObjectDump : public SharedObjectWorld {
 public:
  int dump(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", path.c_str());
      return 2;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TestOwner& o = owner(3, 3);
    cores.push_back(std::make_unique<SharedObjectCoreAS3>(*list, o));
    SharedObjectCore& core = *cores.back();
    core.name = std::filesystem::path(path).stem().string();
    core.flags = kSharedPersistentHere | kSharedLocal;
    if (parseSharedObjectImage(core, bytes.data(), int32_t(bytes.size())) != ImageParse::kApplied) {
      std::fprintf(stderr, "%s: not an image of \"%s\"\n", path.c_str(), core.name.c_str());
      return 3;
    }
    korvex::ScriptObject* d = o.data();
    for (int32_t i = d->nextNameIndex(0); i; i = d->nextNameIndex(i))
      std::printf("%s=%s\n", text(d->nextName(i)).c_str(), text(d->nextValue(i)).c_str());
    return 0;
  }
  void TestBody() override {}
  void open() { SetUp(); }
  void close() { TearDown(); }
};

}  // namespace
}  // namespace coreplayer::storage::testing

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: shared_object_dump FILE\n");
    return 1;
  }
  coreplayer::storage::testing::SharedObjectDump world;
  world.open();
  const int status = world.dump(argv[1]);
  world.close();
  return status;
}
