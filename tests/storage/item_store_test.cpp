// The platform's protected item store over a sandbox home and a key directory of the test's own: items
// replaced, read, removed and reset; what the file shows (no name, no value); damaged files, wrong or
// exposed keys; and one application's reset beside another's items.
#include "platform/host/security/item_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace host {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

class ItemStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("item-store-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "home");
  }
  void TearDown() override { fs::remove_all(root); }

  std::string storeFile(const char* app = "com.test.a") const {
    return (root / "home/Library/Keychains" / (std::string(app) + ".items")).string();
  }
  std::string keyFile(const char* app = "com.test.a") const {
    return (root / "config/tarro/keys" / (std::string(app) + ".key")).string();
  }
  ItemStore store(const char* app = "com.test.a") const {
    return ItemStore(storeFile(app), keyFile(app), app);
  }
  std::string fileText(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  int32_t set(ItemStore& s, const std::string& account, const std::string& value) {
    const Bytes v = bytesOf(value);
    return s.setItem(account, v.data(), v.size(), "AfterFirstUnlockThisDeviceOnly");
  }
  // The item's bytes as text, "<none>" when there is no such item, "<status N>" on a failure.
  std::string get(ItemStore& s, const std::string& account) {
    Bytes out;
    bool found = false;
    const int32_t status = s.getItem(account, &out, &found);
    if (status != 0) return "<status " + std::to_string(status) + ">";
    return found ? std::string(out.begin(), out.end()) : "<none>";
  }

  fs::path root;
};

TEST_F(ItemStoreTest, ItemsAreReplacedReadRemovedAndKeptAcrossARestart) {
  ItemStore s = store();
  EXPECT_EQ(get(s, "token"), "<none>") << "nothing stored yet, and no key needed to say so";
  EXPECT_EQ(set(s, "token", "first"), 0);
  EXPECT_EQ(set(s, "token", "second value"), 0);
  EXPECT_EQ(set(s, "other", ""), 0) << "an empty value is stored";
  EXPECT_EQ(get(s, "token"), "second value");
  EXPECT_EQ(get(s, "other"), "") << "found, with length 0";

  ItemStore again = store();  // a restart: a new store over the same files
  EXPECT_EQ(get(again, "token"), "second value");
  EXPECT_EQ(again.removeItem("missing"), 0);
  EXPECT_EQ(again.removeItem("token"), 0);
  EXPECT_EQ(get(again, "token"), "<none>");
  EXPECT_EQ(get(again, "other"), "");
  EXPECT_EQ(again.reset(), 0);
  EXPECT_EQ(get(again, "other"), "<none>");
  EXPECT_EQ(again.reset(), 0) << "reset of an empty store";
}

TEST_F(ItemStoreTest, TheFileShowsNoNameNoValueAndTheKeyLivesOutsideTheHome) {
  ItemStore s = store();
  ASSERT_EQ(set(s, "account-name-xyz", "secret-value-123"), 0);
  const std::string file = fileText(storeFile());
  ASSERT_FALSE(file.empty());
  for (const char* clear : {"account-name-xyz", "secret-value-123", "AfterFirstUnlock"})
    EXPECT_EQ(file.find(clear), std::string::npos) << clear;
  EXPECT_TRUE(fs::exists(keyFile()));
  EXPECT_EQ(keyFile().find((root / "home").string()), std::string::npos);
  for (const auto& entry : fs::recursive_directory_iterator(root / "home"))
    EXPECT_NE(entry.path().extension(), ".key") << entry.path();
  struct stat st {};
  ASSERT_EQ(::stat(keyFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(fs::file_size(keyFile()), 32u);
  ASSERT_EQ(::stat((root / "config/tarro/keys").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(storeFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Two stores of the same value differ: every write seals with a fresh nonce.
  ASSERT_EQ(set(s, "account-name-xyz", "secret-value-123"), 0);
  EXPECT_NE(fileText(storeFile()), file);
}

TEST_F(ItemStoreTest, DamagedFilesAndWrongOrExposedKeysGiveStatusOne) {
  {
    ItemStore s = store();
    ASSERT_EQ(set(s, "a", "alpha"), 0);
    ASSERT_EQ(set(s, "b", "beta"), 0);
  }
  const std::string good = fileText(storeFile());
  auto writeStore = [&](const std::string& bytes) {
    std::ofstream(storeFile(), std::ios::binary | std::ios::trunc) << bytes;
  };
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string flipped = good;
  flipped[flipped.size() - 20] ^= 0x01;
  std::string badCount = good;
  badCount[11] = char(0xFF);
  const Case cases[] = {
      {"truncated", good.substr(0, good.size() - 3)}, {"cut inside the header", good.substr(0, 10)},
      {"a flipped ciphertext byte", flipped},         {"a count past the end", badCount},
      {"bytes after the last item", good + "x"},      {"not a store", "hello world, not a store"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeStore(c.bytes);
    ItemStore s = store();
    EXPECT_EQ(get(s, "a"), "<status 1>");
    EXPECT_EQ(set(s, "c", "gamma"), 1) << "a damaged store is not overwritten";
    EXPECT_EQ(s.removeItem("a"), 1);
  }
  writeStore(good);
  ItemStore s = store();
  EXPECT_EQ(get(s, "a"), "alpha");

  // Another key (a sandbox copied to another user's machine) opens nothing.
  std::string key = fileText(keyFile());
  key[0] ^= 0x55;
  std::ofstream(keyFile(), std::ios::binary | std::ios::trunc) << key;
  EXPECT_EQ(get(s, "a"), "<status 1>");
  fs::remove(keyFile());
  EXPECT_EQ(get(s, "a"), "<status 1>") << "a missing key is not made up for reading";
  EXPECT_EQ(s.reset(), 0) << "reset always clears";
  EXPECT_EQ(set(s, "a", "new"), 0);
  EXPECT_EQ(get(s, "a"), "new");

  // A key file others may read is refused.
  ::chmod(keyFile().c_str(), 0644);
  EXPECT_EQ(get(s, "a"), "<status 1>");
  ::chmod(keyFile().c_str(), 0600);
  ::chmod((root / "config/tarro/keys").c_str(), 0755);
  EXPECT_EQ(get(s, "a"), "<status 1>") << "so is a key directory others may enter";
  ::chmod((root / "config/tarro/keys").c_str(), 0700);
  EXPECT_EQ(get(s, "a"), "new");
}

TEST_F(ItemStoreTest, OneApplicationsResetLeavesAnothersItems) {
  ItemStore a = store("com.test.a");
  ItemStore b = store("com.test.b");
  ASSERT_EQ(set(a, "k", "from a"), 0);
  ASSERT_EQ(set(b, "k", "from b"), 0);
  EXPECT_EQ(a.reset(), 0);
  EXPECT_EQ(get(a, "k"), "<none>");
  EXPECT_EQ(get(b, "k"), "from b");
  // An application's items are sealed for it: another application's id does not open them.
  ItemStore impostor(storeFile("com.test.b"), keyFile("com.test.b"), "com.test.c");
  EXPECT_EQ(get(impostor, "k"), "<status 1>");
}

TEST(ItemStoreNames, FileNamesOfIdentifiers) {
  EXPECT_EQ(ItemStore::fileNameFor("com.test.app-1_x"), "com.test.app-1_x");
  for (const char* unsafe : {"../etc", "a/b", ".hidden", "", "x y"}) {
    const std::string name = ItemStore::fileNameFor(unsafe);
    EXPECT_EQ(name.size(), 64u) << unsafe;
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), std::string::npos) << unsafe;
  }
}

}  // namespace
}  // namespace host
