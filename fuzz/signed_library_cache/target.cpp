// Fuzzes the signed library cache's own files: the input is a usage record, then (after a 0x01 byte) the
// text of "cacheSize.txt", then (after another) a stray file name. They are written into a cache
// directory beside one real library, and the cache then looks the library up (reading and rewriting its
// record), counts its size, lists its records and enforces its limit. No fault; the rewritten record
// always holds the digest of the library; a library and its record go together.
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/host/digest.h"
#include "platform/host/files/file_manager.h"
#include "storage/cache/signed_library_cache.h"

using namespace coreplayer;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

std::string upperHex(const uint8_t* bytes, size_t size) {
  std::string hex = host::hexDigest(bytes, size);
  for (char& c : hex) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return hex;
}

struct World {
  World() {
    char pattern[] = "/tmp/fuzz_library_cache_XXXXXX";
    home = mkdtemp(pattern);
    files = new host::CTFileManager(home + "/Documents");
    cache = new SignedLibraryCache(files, [] { return SignedLibraryCacheSettings{}; });
    digest = host::sha256(kLibrary, sizeof kLibrary - 1);
    name = upperHex(digest.data(), 20);
  }
  static constexpr char kLibrary[] = "a signed library";
  std::string home;
  host::CTFileManager* files;
  SignedLibraryCache* cache;
  std::array<uint8_t, 32> digest;
  std::string name;
};

void write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  const std::string& dir = world.cache->directory();
  if (dir.empty()) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t first = input.find('\x01');
  const std::string record = input.substr(0, first);
  const std::string sizeText = first == std::string::npos ? "" : input.substr(first + 1);
  const size_t second = sizeText.find('\x01');
  const std::string strayName = second == std::string::npos ? "" : sizeText.substr(second + 1, 60);

  write(dir + "/" + world.name + ".swz", World::kLibrary);
  write(dir + "/" + world.name + ".heu", record);
  write(dir + "/cacheSize.txt", sizeText.substr(0, second));
  const bool strayWritten = !strayName.empty() && strayName.find_first_of("/\0", 0, 2) == std::string::npos &&
                            strayName != "." && strayName != "..";
  if (strayWritten) write(dir + "/" + strayName, "stray");

  const auto path = world.cache->lookup(world.digest.data(), "a.example");
  check(path.has_value());
  std::ifstream in(dir + "/" + world.name + ".heu", std::ios::binary);
  const std::string rewritten((std::istreambuf_iterator<char>(in)), {});
  check(rewritten.find(upperHex(world.digest.data(), 32)) != std::string::npos);
  world.cache->recordedSize();
  world.cache->usageRecords(true);
  world.cache->enforceLimit();
  world.cache->removeForeignFiles();
  // Eviction takes a library with its record; nothing else removes either.
  check((access((dir + "/" + world.name + ".swz").c_str(), F_OK) == 0) ==
        (access((dir + "/" + world.name + ".heu").c_str(), F_OK) == 0));
  if (strayWritten) unlink((dir + "/" + strayName).c_str());
  return 0;
}
