// The encrypted local store's natives over the natives' shared world, a sandbox home and a configuration
// directory of the test's own: the status answers, what a read leaves in the target ByteArray, the API
// version rule, the privilege, and the items surviving a new class object.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/host/files/file_manager.h"
#include "player/core/player/core_player.h"
#include "player/movie/timeline/script_player.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "storage/files/els_class.h"
#include "storage/files/els_natives.h"
#include "storage/files/file_natives.h"
#include "tests/natives/support/natives_world.h"
#include "vm/lib/bytearray_object.h"

namespace natives_testing {
namespace {

namespace fs = std::filesystem;
namespace nat = scripts_platform::natives;
using korvex::Atom;

struct StoreParts : coreplayer::PlayerParts {
  StoreParts() {
    root = fs::temp_directory_path() / ("els-natives-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "home/Documents");
  }
  ~StoreParts() override { fs::remove_all(root); }
  std::unique_ptr<host::CTFileManager> fileManager(coreplayer::CorePlayer*) override {
    return std::make_unique<host::CTFileManager>((root / "home/Documents").string());
  }
  fs::path root;
};

std::vector<std::string> storeDemands;
void recordStoreDemand(coreplayer::PlayerAvmCore*, const char* privilege) {
  storeDemands.push_back(privilege);
}

class ElsNativesTest : public NativesWorld {
 protected:
  ElsNativesTest() : NativesWorld(parts) {}
  void SetUp() override {
    const char* old = ::getenv("XDG_CONFIG_HOME");
    savedConfig = old ? old : "";
    hadConfig = old != nullptr;
    ::setenv("XDG_CONFIG_HOME", (parts.root / "config").c_str(), 1);
    NativesWorld::SetUp();
    coreplayer::setPrivilegeCheck(&recordStoreDemand);
    storeDemands.clear();
    player->hasDescriptor = true;
    player->descriptor.applicationElements["id"] = "com.test.els";
    movie->swfVersion = 30;
  }
  void TearDown() override {
    coreplayer::setPrivilegeCheck(nullptr);
    NativesWorld::TearDown();
    if (hadConfig)
      ::setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
  }
  coreplayer::EncryptedLocalStoreClass* cls() {
    return static_cast<coreplayer::EncryptedLocalStoreClass*>(
        platformClass(scripts_platform_ids::kClass_EncryptedLocalStore));
  }
  korvex::String* s(const char* text) { return core->newStringUTF8Cstr(text); }
  korvex::ByteArrayObject* bytes(const std::string& content, uint32_t position, size_t slot) {
    Atom a = construct(toplevel->builtinClass(scripts_core_ids::kClass_ByteArray));
    keep[slot] = object(a);
    auto* b = static_cast<korvex::ByteArrayObject*>(object(a));
    b->array().write(content.data(), uint32_t(content.size()));
    b->array().setPosition(position);
    return b;
  }
  static std::string content(korvex::ByteArrayObject* b) {
    const uint8_t* p = b->array().bytes();
    return p ? std::string(reinterpret_cast<const char*>(p), b->array().length()) : std::string();
  }
  uint32_t setItem(const char* name, korvex::ByteArrayObject* data) {
    return nat::EncryptedLocalStore_static_private_setItemNative(cls(), s(name), data, false);
  }
  uint32_t getItem(const char* name, korvex::ByteArrayObject* data) {
    return nat::EncryptedLocalStore_static_private_getItemNative(cls(), s(name), data);
  }

  StoreParts parts;
  std::string savedConfig;
  bool hadConfig = false;
};

TEST_F(ElsNativesTest, ReadsLeaveExactlyTheItemsBytesOrNothing) {
  run([&] {
    // A read of a name never set: success, the target untouched.
    korvex::ByteArrayObject* target = bytes("keep me", 3, 2);
    EXPECT_EQ(getItem("never", target), 0u);
    EXPECT_EQ(content(target), "keep me");
    EXPECT_EQ(target->array().position(), 3u);

    // Written from position 4: all the bytes are stored.
    EXPECT_EQ(setItem("token", bytes("0123456789", 4, 3)), 0u);
    EXPECT_EQ(getItem("token", target), 0u);
    EXPECT_EQ(content(target), "0123456789") << "exactly the item's bytes";
    EXPECT_EQ(target->array().position(), 0u);

    // A second set replaces the data.
    EXPECT_EQ(setItem("token", bytes("new", 0, 4)), 0u);
    korvex::ByteArrayObject* longer = bytes("a much longer content than the item", 9, 5);
    EXPECT_EQ(getItem("token", longer), 0u);
    EXPECT_EQ(content(longer), "new");

    // An empty value is stored; reading it leaves the target as it was.
    EXPECT_EQ(setItem("empty", bytes("", 0, 6)), 0u);
    korvex::ByteArrayObject* other = bytes("xyz", 1, 7);
    EXPECT_EQ(getItem("empty", other), 0u);
    EXPECT_EQ(content(other), "xyz");
    EXPECT_EQ(other->array().position(), 1u);

    EXPECT_EQ(nat::EncryptedLocalStore_static_private_removeItemNative(cls(), s("missing")), 0u);
    EXPECT_EQ(nat::EncryptedLocalStore_static_private_removeItemNative(cls(), s("token")), 0u);
    korvex::ByteArrayObject* after = bytes("still", 0, 8);
    EXPECT_EQ(getItem("token", after), 0u);
    EXPECT_EQ(content(after), "still");
    EXPECT_EQ(nat::EncryptedLocalStore_static_private_resetNative(cls()), 0u);
    EXPECT_EQ(nat::EncryptedLocalStore_static_private_resetNative(cls()), 0u) << "an empty store";
    EXPECT_EQ(storeDemands, std::vector<std::string>(storeDemands.size(), "fileAppstore"));
    EXPECT_FALSE(storeDemands.empty());

    // The store path's directory is made; the items file is under the sandbox home, the key outside it.
    EXPECT_TRUE(fs::is_directory(parts.root / "home/Library/Application Support/com.test.els/ELS"));
    EXPECT_TRUE(fs::exists(parts.root / "config/tarro/keys/com.test.els.key"));
  });
}

TEST_F(ElsNativesTest, ItemsPersistForTheNextPlayer) {
  run([&] { EXPECT_EQ(setItem("kept", bytes("across runs", 0, 2)), 0u); });
  // The class object's store is made again from the files (a restart of the application).
  run([&] {
    cls()->storeMade = false;
    if (cls()->releaseStore) cls()->releaseStore(cls()->store);
    cls()->store = nullptr;
    korvex::ByteArrayObject* target = bytes("", 0, 2);
    EXPECT_EQ(getItem("kept", target), 0u);
    EXPECT_EQ(content(target), "across runs");
    for (const auto& e : fs::recursive_directory_iterator(parts.root))
      if (e.is_regular_file()) {
        std::ifstream in(e.path(), std::ios::binary);
        const std::string file((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(file.find("across runs"), std::string::npos) << e.path();
        EXPECT_EQ(file.find("kept"), std::string::npos) << e.path();
      }
  });
}

TEST_F(ElsNativesTest, BelowApiVersion15ThereIsNoStore) {
  EXPECT_EQ(coreplayer::apiVersionOfSwf(9), 1);
  EXPECT_EQ(coreplayer::apiVersionOfSwf(10), 9);
  EXPECT_EQ(coreplayer::apiVersionOfSwf(11), 11);
  EXPECT_EQ(coreplayer::apiVersionOfSwf(13), 15);
  EXPECT_EQ(coreplayer::apiVersionOfSwf(43), 75);
  EXPECT_EQ(coreplayer::apiVersionOfSwf(44), 77);
  EXPECT_FALSE(coreplayer::encryptedLocalStoreSupported(14));
  EXPECT_TRUE(coreplayer::encryptedLocalStoreSupported(15));
  run([&] {
    movie->swfVersion = 12;  // API version 13
    EXPECT_FALSE(nat::EncryptedLocalStore_static_get_isSupported(cls()));
    EXPECT_EQ(setItem("a", bytes("x", 0, 2)), 8u);
    korvex::ByteArrayObject* target = bytes("t", 0, 3);
    EXPECT_EQ(getItem("a", target), 0u);
    EXPECT_EQ(content(target), "t");
    EXPECT_EQ(nat::EncryptedLocalStore_static_private_removeItemNative(cls(), s("a")), 0u);
    EXPECT_EQ(nat::EncryptedLocalStore_static_private_resetNative(cls()), 0u);
    EXPECT_FALSE(fs::exists(parts.root / "config")) << "nothing was stored";
    movie->swfVersion = 13;
    EXPECT_TRUE(nat::EncryptedLocalStore_static_get_isSupported(cls()));
  });
}

// The class's compiled members over these natives: items round-trip through setItem, getItem, removeItem
// and reset; an empty item reads null; the statuses this store answers raise their errors.
TEST_F(ElsNativesTest, TheClassMembersRoundTripItemsAndRaiseTheStoresStatuses) {
  run([&] {
    Atom store = cls()->toAtom();
    auto errorClass = [&](int32_t index) { return toplevel->builtinClass(index)->toAtom(); };
    auto read = [&](const char* name) {
      Atom item = call(store, "getItem", {str(name)});
      return korvex::isNull(item) ? std::string("null")
                                  : content(static_cast<korvex::ByteArrayObject*>(object(item)));
    };
    call(store, "setItem", {str("key"), bytes("0123456789abcdef", 5, 2)->toAtom()});
    call(store, "setItem", {str("other"), bytes("x", 0, 3)->toAtom()});
    EXPECT_EQ(read("key"), "0123456789abcdef");
    call(store, "removeItem", {str("key")});
    EXPECT_EQ(read("key"), "null");
    EXPECT_EQ(read("other"), "x");
    call(store, "reset");
    EXPECT_EQ(read("other"), "null");
    call(store, "setItem", {str("empty"), bytes("", 0, 4)->toAtom()});
    EXPECT_EQ(read("empty"), "null") << "an empty item reads null";

    // This platform has no application digest: binding an item to one answers status 6.
    EXPECT_EQ(errorOf([&] {
                call(store, "setItem", {str("bound"), bytes("b", 0, 5)->toAtom(), korvex::kTrueAtom});
              }),
              0);
    EXPECT_EQ(text(get(thrown, "message")),
              "An error was encountered while computing the application's digest.");
    EXPECT_EQ(get(thrown, "constructor"), errorClass(scripts_core_ids::kClass_IllegalOperationError));
    EXPECT_EQ(read("bound"), "null");
    movie->swfVersion = 12;  // API version 13: no store, status 8
    EXPECT_EQ(errorOf([&] { call(store, "setItem", {str("a"), bytes("x", 0, 6)->toAtom()}); }), 0);
    EXPECT_EQ(text(get(thrown, "message")), "EncryptedLocalStore is not supported on the current platform");
    EXPECT_EQ(get(thrown, "constructor"), errorClass(scripts_core_ids::kClass_IOError));
  });
}

}  // namespace
}  // namespace natives_testing
