// The natives of File over the natives' shared world and a sandbox home of the test's own: the statics, the
// queries of other file references, the access rules with the privilege each one demands (recorded by a
// privilege check of the test's own), and the constructor with its nativePath setter.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "net/filereference/file_upload.h"
#include "net/filereference/platform_file_reference.h"
#include "net/platform/http_connection.h"
#include "net/security/security_context.h"
#include "net/security/security_context_table.h"
#include "platform/host/clock.h"
#include "platform/host/files/file_manager.h"
#include "platform/host/files/vexil_file.h"
#include "platform/host/net/tls_session.h"
#include "platform/host/runloop/run_loop.h"
#include "platform/host/ui/alert.h"
#include "player/core/file/file_reference_manager.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/legacy/native_classes.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_globals.h"
#include "player/core/player/player_parts.h"
#include "player/core/util/c_string.h"
#include "player/movie/timeline/script_player.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "storage/files/file_natives.h"
#include "storage/files/file_objects.h"
#include "tests/natives/support/natives_world.h"
#include "tests/storage/files/file_events.h"
#include "tests/support/http_test_server.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/raw_http_request.h"
#include "tests/support/silent_debugger.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/bytearray_object.h"

namespace natives_testing {
namespace {

namespace fs = std::filesystem;
namespace nat = scripts_platform::natives;
using coreplayer::FileObject;
using korvex::Atom;

// A reader of a file that gives only its first `limit` bytes, then fails (or, with `endEarly`, ends as if
// the file had shrunk since its size was read).
class FaultyReader final : public host::IVexilFileReadOnly {
 public:
  FaultyReader(std::unique_ptr<host::IVexilFileReadOnly> file, size_t limit, bool endEarly)
      : file_(std::move(file)), left_(limit), endEarly_(endEarly) {}
  bool getPosition(int64_t* out) override { return file_->getPosition(out); }
  bool getSize(int64_t* out) override { return file_->getSize(out); }
  bool seek(int64_t offset, int origin, int64_t* newPosition) override {
    return file_->seek(offset, origin, newPosition);
  }
  bool read(void* buffer, size_t count, size_t* bytesRead) override {
    if (left_ == 0) {
      *bytesRead = 0;
      return endEarly_;
    }
    if (!file_->read(buffer, std::min(count, left_), bytesRead)) return false;
    left_ -= *bytesRead;
    return true;
  }
  const std::string& getPath() const override { return file_->getPath(); }
  int32_t getLastError() const override { return file_->getLastError(); }

 private:
  std::unique_ptr<host::IVexilFileReadOnly> file_;
  size_t left_;
  bool endEarly_;
};

// How the files the player opens for reading fail, while a test asks for it.
struct ReadFault {
  size_t limit;
  bool endEarly;
};

class FaultyFiles final : public host::CTFileManager {
 public:
  FaultyFiles(std::string documents, const std::optional<ReadFault>* fault)
      : CTFileManager(std::move(documents)), fault_(fault) {}
  std::unique_ptr<host::IVexilFileReadOnly> openForReading(const std::string& path) override {
    std::unique_ptr<host::IVexilFileReadOnly> file = CTFileManager::openForReading(path);
    if (!file || !*fault_) return file;
    return std::make_unique<FaultyReader>(std::move(file), (*fault_)->limit, (*fault_)->endEarly);
  }

 private:
  const std::optional<ReadFault>* fault_;
};

struct HomeParts : coreplayer::PlayerParts {
  HomeParts() {
    home = fs::temp_directory_path() / ("file-natives-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home / "Documents");
  }
  ~HomeParts() override { fs::remove_all(home); }
  std::unique_ptr<host::CTFileManager> fileManager(coreplayer::CorePlayer*) override {
    return std::make_unique<FaultyFiles>(documents ? (home / "Documents").string() : std::string(),
                                         &readFault);
  }
  fs::path home;
  bool documents = true;
  std::optional<ReadFault> readFault;
};

// The privileges demanded, in order; those in `denied` throw as the sandbox rule would.
std::vector<std::string> demanded;
std::set<std::string> denied;
void recordingCheck(coreplayer::PlayerAvmCore* core, const char* privilege) {
  demanded.push_back(privilege);
  if (denied.count(privilege)) core->toplevel()->throwError(korvex::kSecurityErrorClass, 3001);
}

// The player's components as this platform makes its file-reference manager (whose download shows the
// platform's alert).
class PlatformFileComponents final : public coreplayer::ComponentFactory {
 public:
  std::unique_ptr<coreplayer::FileReferenceManager> makeFileReferenceManager(
      coreplayer::CorePlayer* player, coreplayer::FileDialogs* dialogs,
      coreplayer::FileWorkerHost* workers) override {
    return std::make_unique<coreplayer::PlatformFileReferenceManager>(player, dialogs, workers);
  }
};

class FileNativesTest : public NativesWorld {
 protected:
  FileNativesTest() : NativesWorld(parts) {}
  void SetUp() override {
    NativesWorld::SetUp();
    player->setComponentFactory(std::make_unique<PlatformFileComponents>());
    coreplayer::setPrivilegeCheck(&recordingCheck);
    player->hasDescriptor = true;
    player->descriptor.applicationElements["id"] = "test.app";
    demanded.clear();
    denied.clear();
  }
  coreplayer::FileClass* fileClass() { return platformClass(scripts_platform_ids::kClass_File); }
  FileObject* newFile(Atom path = korvex::kNullObjectAtom, size_t slot = 2) {
    Atom f = path == korvex::kNullObjectAtom ? construct(fileClass()) : construct(fileClass(), {path});
    keep[slot] = object(f);
    return static_cast<FileObject*>(object(f));
  }
  korvex::String* s(const std::string& text) {
    return core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
  }
  std::string textOf(korvex::String* s) { return s ? text(s->toAtom()) : std::string("null"); }
  // The privileges that `f` demands (the error, if any, in *error).
  std::vector<std::string> demands(const std::function<void()>& f, int32_t* error = nullptr) {
    demanded.clear();
    const int32_t e = errorOf(f);
    if (error) *error = e;
    return demanded;
  }
  // A Listener for each type on the File, logged under the type's name.
  void listen(Atom target, std::initializer_list<const char*> types, size_t slot = 20) {
    for (const char* type : types) {
      Atom l = newListener(type);
      keep[slot++] = object(l);
      add(target, type, handlerOf(l));
    }
  }
  std::string tempDirectory() {
    std::string tmp;
    EXPECT_TRUE(player->fileManager()->getPlayerTempDirectory(&tmp));
    return tmp;
  }

  // The movie's code runs in a context of version 10 (kept in keep[31]), as the transfers of file
  // references need: a remote one unless told.
  void useVersion10Context(const char* movieUrl = "http://a.example/main.swf") {
    run([&] {
      contexts =
          std::make_unique<coreplayer::SecurityContextTable>(player->gc, coreplayer::SecuritySettings{});
      coreplayer::UrlResolution url;
      url.set(movieUrl, nullptr, false);
      coreplayer::SecurityContext* c = contexts->findOrCreateContext(
          url, 10, true, coreplayer::SecurityContextTable::kLocalWithFile, nullptr, false, nullptr, 0);
      keep[31] = c;
      savedMovieContext = movie->securityContext.get();
      movie->securityContext = c;
    });
  }
  // The movie's own context again.
  void leaveContext() {
    if (!contexts) return;
    run([&] {
      movie->securityContext = savedMovieContext;
      keep[31] = nullptr;
      contexts.reset();
    });
  }
  void TearDown() override {
    leaveContext();
    coreplayer::setPrivilegeCheck(nullptr);
    NativesWorld::TearDown();
  }

  HomeParts parts;
  std::unique_ptr<coreplayer::SecurityContextTable> contexts;
  QZgc::GCObject* savedMovieContext = nullptr;
};

using Privileges = std::vector<std::string>;

TEST_F(FileNativesTest, StaticsAnswerThePlatformsPathsAndStrings) {
  run([&] {
    auto* cls = fileClass();
    EXPECT_EQ(textOf(nat::File_static_private_initSeparator(cls)), "/");
    EXPECT_EQ(textOf(nat::File_static_private_initSeparator(cls)), "/");
    EXPECT_EQ(textOf(nat::File_static_private_initSystemCharset(cls)), "macintosh");
    EXPECT_EQ(nat::File_static_private_get_appRemovableStoragePath(cls), nullptr);
    EXPECT_EQ(nat::File_static_private_get_workingDirectoryPath(cls), nullptr);
    EXPECT_EQ(textOf(nat::File_static_private_initUserDir(cls)), parts.home.string());
    EXPECT_EQ(textOf(nat::File_static_private_initDocumentsDir(cls)), (parts.home / "Documents").string());
    EXPECT_EQ(textOf(nat::File_static_private_initDesktopDir(cls)), (parts.home / "Desktop").string());
    EXPECT_TRUE(fs::is_directory(parts.home / "Desktop")) << "made when missing";
    EXPECT_EQ(textOf(nat::File_static_private_initCacheDir(cls)), (parts.home / "Library/Caches").string());

    EXPECT_EQ(errorOf([&] { nat::File_static_private_initAppResourceDir(cls); }), 2014)
        << "no application directory";
    player->applicationRootPath = "/opt/app";
    EXPECT_EQ(
        demands([&] { EXPECT_EQ(textOf(nat::File_static_private_initAppResourceDir(cls)), "/opt/app"); }),
        (Privileges{"file", "filePathAccess"}));

    std::string made;
    EXPECT_EQ(demands([&] { made = textOf(nat::File_static_private__createTempFile(cls)); }),
              (Privileges{"fileWrite"}));
    EXPECT_TRUE(fs::is_regular_file(made));
    EXPECT_EQ(fs::path(made).parent_path().string(), tempDirectory());
    made = textOf(nat::File_static_private__createTempDirectory(cls));
    EXPECT_TRUE(fs::is_directory(made));

    korvex::ArrayObject* roots = nullptr;
    EXPECT_EQ(demands([&] { roots = nat::File_static_getRootDirectories(cls); }),
              (Privileges{"fileRead", "file", "fileRead"}))
        << "the array's File is made by its constructor, which sets its nativePath";
    ASSERT_NE(roots, nullptr);
    keep[3] = roots;
    ASSERT_EQ(roots->getLength(), 1u);
    auto* root = static_cast<FileObject*>(object(roots->getUintProperty(0)));
    EXPECT_EQ(root->path(), "/");
  });
}

class NoDocumentsTest : public FileNativesTest {
 protected:
  NoDocumentsTest() { parts.documents = false; }
};

TEST_F(NoDocumentsTest, ADirectoryThePlatformCannotGiveRaises2014) {
  run([&] {
    EXPECT_EQ(errorOf([&] { nat::File_static_private_initDocumentsDir(fileClass()); }), 2014);
    EXPECT_EQ(errorOf([&] { nat::File_static_private_initUserDir(fileClass()); }), 2014);
    EXPECT_EQ(errorOf([&] { nat::File_static_private__createTempFile(fileClass()); }), 2014);
  });
}

TEST_F(FileNativesTest, QueriesOfAnotherFileReference) {
  run([&] {
    auto* cls = fileClass();
    // With a debugger the messages carry their arguments.
    tarro::support::SilentDebugger debugger(core);
    core->setDebugger(&debugger);
    EXPECT_EQ(nat::File_static_private__getNativePathFor(cls, nullptr), nullptr);
    EXPECT_EQ(nat::File_static_private__getNativePath(cls, nullptr), nullptr);
    for (auto* query : {&nat::File_static_private__getFlagsFor, &nat::File_static_private__getRedlineFor}) {
      EXPECT_EQ(errorOf([&] { query(cls, nullptr); }), 2007);
      EXPECT_NE(text(get(thrown, "message")).find("fileReference"), std::string::npos) << text(thrown);
    }
    EXPECT_EQ(errorOf([&] { nat::File_static_private__checkPathAccessFor(cls, nullptr); }), 2007);
    EXPECT_EQ(errorOf([&] { nat::File_static_private__checkUpdateFor(cls, nullptr); }), 2007);
    EXPECT_EQ(demands([&] { nat::File_static_private__checkAccessFor(cls, nullptr); }),
              (Privileges{"fileRead"}))
        << "a null reference demands FILE_READ of the caller";

    FileObject* bare = newFile();
    EXPECT_EQ(nat::File_static_private__getNativePathFor(cls, bare), nullptr) << "no path";
    EXPECT_EQ(errorOf([&] { nat::File_private__getCanonicalPath(bare); }), 2037);
    EXPECT_EQ(errorOf([&] { nat::File_private__exists(bare); }), 2037);
    EXPECT_EQ(errorOf([&] { nat::File_static_private__checkAccessFor(cls, bare); }), 2037);

    nat::File_private__setFileInfo(bare, s("/a/b"), 0x10, 4);
    EXPECT_EQ(textOf(nat::File_static_private__getNativePathFor(cls, bare)), "/a/b");
    EXPECT_EQ(textOf(nat::File_static_private__getNativePath(cls, bare)), "/a/b");
    EXPECT_EQ(nat::File_static_private__getFlagsFor(cls, bare), 0x1Fu) << "the four low bits forced on";
    EXPECT_EQ(nat::File_static_private__getRedlineFor(cls, bare), 4u);
    // A NUL would make the file system see another path.
    EXPECT_EQ(errorOf([&] { nat::File_private__setFileInfo(bare, s(std::string("/a\0b", 4)), 0, 0); }), 3000);
    EXPECT_EQ(bare->path(), "/a/b");

    EXPECT_EQ(errorOf([&] { coreplayer::requireDestination(bare, nullptr); }), 2007);
    EXPECT_NE(text(get(thrown, "message")).find("destination"), std::string::npos);
    FileObject* other = newFile(korvex::kNullObjectAtom, 3);
    EXPECT_EQ(errorOf([&] { coreplayer::requireDestination(bare, other); }), 2037);
    core->setDebugger(nullptr);
  });
}

// For each flags byte, the privileges a read and a write demand. The area flags count only for a path in
// their area: here every path lies in the temporary directory, the application store or the application
// directory as its flag says.
TEST_F(FileNativesTest, TheAccessRulesDemandThePrivilegeTheFlagsCallFor) {
  run([&] {
    const std::string tmp = tempDirectory();
    fs::create_directories(parts.home / "app");
    player->applicationRootPath = (parts.home / "app").string();
    const std::string store = (parts.home / "Library/Application Support/test.app/Local Store").string();
    struct Case {
      uint8_t flags;
      Privileges read, write;
    };
    const Case cases[] = {
        {0x00, {"fileRead"}, {}},
        {0x01, {}, {"fileWrite"}},
        {0x08, {"fileRead"}, {"fileWrite"}},
        {0x09, {}, {"fileWrite"}},
        {0x20, {"fileTemp"}, {}},
        {0x28, {"fileTemp"}, {"fileTemp"}},
        {0x10, {"fileAppstore"}, {}},
        {0x18, {"fileAppstore"}, {"fileAppstore"}},
        {0x30, {"fileTemp"}, {}},
        {0x48, {"fileRead"}, {"fileWriteResource", "fileWrite"}},
        {0x41, {}, {"fileWriteResource", "fileWrite"}},
        {0x0F, {}, {"fileWrite"}},
    };
    FileObject* f = newFile();
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << int(c.flags));
      const std::string path = (c.flags & 0x20)   ? tmp + "/item"
                               : (c.flags & 0x10) ? store + "/item"
                               : (c.flags & 0x40) ? player->applicationRootPath + "/item"
                                                  : parts.home.string() + "/item";
      f->setFileInfo(path, 0, 0);
      f->setAccessFlags(c.flags);
      EXPECT_EQ(demands([&] { f->checkReadAccess(); }), c.read);
      EXPECT_EQ(demands([&] { f->checkWriteAccess(); }), c.write);
      EXPECT_EQ(demands([&] { f->checkPathAccess(); }), (Privileges{"filePathAccess"}));
    }
    // A denied privilege is the check's SecurityError, unchanged.
    denied = {"fileWrite"};
    f->setAccessFlags(0x08);
    int32_t error = 0;
    demands([&] { f->checkWriteAccess(); }, &error);
    EXPECT_EQ(error, 3001);
    EXPECT_TRUE(toplevel->builtinClass(korvex::kSecurityErrorClassIndex)->isType(thrown));
  });
}

// The area flags come from the script half: one that claims an area the canonical path does not lie in
// waives and replaces nothing.
TEST_F(FileNativesTest, AnAreaFlagCountsOnlyForAPathInItsArea) {
  run([&] {
    const std::string tmp = tempDirectory();
    FileObject* f = newFile();
    for (const std::string& path :
         {parts.home.string() + "/elsewhere", tmp + "/../elsewhere", std::string("/etc/x")}) {
      SCOPED_TRACE(path);
      f->setFileInfo(path, 0, 0);
      f->setAccessFlags(0x28);
      EXPECT_EQ(demands([&] { f->checkReadAccess(); }), (Privileges{"fileRead"}));
      EXPECT_EQ(demands([&] { f->checkWriteAccess(); }), (Privileges{"fileWrite"}));
      f->setAccessFlags(0x18);
      EXPECT_EQ(demands([&] { f->checkReadAccess(); }), (Privileges{"fileRead"}));
      player->applicationRootPath = parts.home.string() + "/app";
      f->setAccessFlags(0x40);
      EXPECT_EQ(demands([&] { f->checkReadAccess(); }), (Privileges{"fileRead"}));
    }
    // A link inside the temporary directory that leads out of it is judged by where it leads.
    fs::create_directories(parts.home / "outside");
    fs::create_symlink(parts.home / "outside", fs::path(tmp) / "link");
    f->setFileInfo(tmp + "/link/secret", 0, 0);
    f->setAccessFlags(0x28);
    EXPECT_EQ(demands([&] { f->checkWriteAccess(); }), (Privileges{"fileWrite"}));
    f->setFileInfo(tmp + "/new/deeper/file", 0, 0);
    f->setAccessFlags(0x28);
    EXPECT_EQ(demands([&] { f->checkWriteAccess(); }), (Privileges{"fileTemp"})) << "a path not made yet";
  });
}

TEST_F(FileNativesTest, ThePathQueriesAskTheFileSystem) {
  run([&] {
    fs::create_directories(parts.home / "dir");
    std::ofstream(parts.home / ".hidden") << "x";
    fs::create_symlink(parts.home / "dir", parts.home / "link");
    FileObject* f = newFile();
    auto at = [&](const char* name) {
      f->setFileInfo((parts.home / name).string(), 0, 0);
      return f;
    };
    EXPECT_TRUE(nat::File_private__exists(at("dir")));
    EXPECT_TRUE(nat::File_private__isDirectory(at("dir")));
    EXPECT_FALSE(nat::File_private__isHidden(at("dir")));
    EXPECT_TRUE(nat::File_private__isHidden(at(".hidden")));
    EXPECT_FALSE(nat::File_private__isDirectory(at(".hidden")));
    EXPECT_TRUE(nat::File_private__isSymbolicLink(at("link")));
    EXPECT_FALSE(nat::File_private__isSymbolicLink(at("dir")));
    EXPECT_FALSE(nat::File_private__isPackage(at("dir")));
    EXPECT_FALSE(nat::File_private__exists(at("missing")));
    EXPECT_EQ(textOf(nat::File_private__getCanonicalPath(at("link"))), (parts.home / "dir").string());
    // Each query applies the read rule first.
    f->setAccessFlags(0x08);
    EXPECT_EQ(demands([&] { nat::File_private__exists(f); }), (Privileges{"fileRead"}));
    EXPECT_EQ(demands([&] { nat::File_private__getCanonicalPath(f); }), Privileges{}) << "path only";
  });
}

TEST_F(FileNativesTest, PathsAndFileUrlsRoundTripInBothConversions) {
  run([&] {
    host::CTFileManager& files = *player->fileManager();
    for (const char* path : {"/tmp/a b/c#d?e.txt", "/tmp/caf\xC3\xA9/\xE6\x97\xA5\xE6\x9C\xAC.txt", "/"}) {
      SCOPED_TRACE(path);
      std::string url, back;
      ASSERT_TRUE(files.pathToUrl(path, &url));
      EXPECT_EQ(url.find(' '), std::string::npos);
      ASSERT_TRUE(files.urlToPath(url, &back));
      EXPECT_EQ(back, path) << url;
      ASSERT_TRUE(files.pathToFileUrl(path, &url));
      ASSERT_TRUE(files.urlToPathLenient(url, &back));
      EXPECT_EQ(back, path) << url;
    }
    // The natives use the conversion the running content selects.
    auto* cls = fileClass();
    korvex::String* url = nat::File_static_private_urlFromPath(cls, s("/tmp/a b/c#d?e"));
    EXPECT_EQ(textOf(nat::File_static_private_pathFromUrl(cls, url)), "/tmp/a b/c#d?e") << textOf(url);
    EXPECT_EQ(errorOf([&] { nat::File_static_private_urlFromPath(cls, nullptr); }), 2037);
    EXPECT_EQ(errorOf([&] { nat::File_static_private_pathFromUrl(cls, nullptr); }), 2037);
  });
}

TEST_F(FileNativesTest, TheConstructorSetsANormalisedProgrammaticPath) {
  run([&] {
    FileObject* f = nullptr;
    EXPECT_EQ(demands([&] { f = newFile(str("/a/./b/../c//d/")); }), (Privileges{"file", "fileRead"}))
        << "construction demands FILE, the nativePath setter FILE_READ";
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->path(), "/a/c/d");
    EXPECT_EQ(f->flags(), 0x0F) << "programmatic, no redline";
    EXPECT_EQ(f->redline(), 0);
    EXPECT_EQ(text(get(f->toAtom(), "nativePath")), "/a/c/d");
    EXPECT_EQ(newFile(str("/.."))->path(), "/");
    EXPECT_FALSE(newFile()->hasPath());

    EXPECT_EQ(errorOf([&] { newFile(str("a.txt")); }), 2004);
    EXPECT_EQ(errorOf([&] { newFile(str("")); }), 2004);
    FileObject* g = newFile(str("/x"));
    EXPECT_EQ(errorOf([&] { set(g->toAtom(), "nativePath", korvex::kNullObjectAtom); }), 2007);
    set(g->toAtom(), "nativePath", str("/y/../z"));
    EXPECT_EQ(g->path(), "/z");

    denied = {"file"};
    EXPECT_EQ(errorOf([&] { newFile(str("/x")); }), 3001) << "no File without the file privilege";
  });
}

// The special directories as File objects: the storage directory made on first read, the application and
// storage directories carrying their redline, and the other directories programmatic.
TEST_F(FileNativesTest, TheSpecialDirectoriesAreFilesOfTheSandboxHome) {
  run([&] {
    fs::create_directories(parts.home / "app");
    player->applicationRootPath = (parts.home / "app").string();
    const Atom cls = fileClass()->toAtom();
    const std::string store = (parts.home / "Library/Application Support/test.app/Local Store").string();
    auto* dir = static_cast<FileObject*>(object(get(cls, "applicationStorageDirectory")));
    keep[3] = dir;
    EXPECT_EQ(dir->path(), store);
    EXPECT_TRUE(fs::is_directory(store)) << "made on the first read";
    EXPECT_EQ(dir->flags(), 0x1F);
    EXPECT_EQ(dir->redline(), int32_t(store.size()));
    EXPECT_NE(object(get(cls, "applicationStorageDirectory")), dir) << "a new File on every read";
    EXPECT_TRUE(bool(number(get(dir->toAtom(), "exists"))));
    EXPECT_EQ(demands([&] { call(dir->toAtom(), "createDirectory"); }), (Privileges{"fileAppstore"}))
        << "a write inside the storage directory";

    auto* app = static_cast<FileObject*>(object(get(cls, "applicationDirectory")));
    EXPECT_EQ(app->path(), player->applicationRootPath);
    EXPECT_EQ(app->flags(), 0x4F);
    auto pathOf = [&](const char* name) { return static_cast<FileObject*>(object(get(cls, name)))->path(); };
    EXPECT_EQ(pathOf("userDirectory"), parts.home.string());
    EXPECT_EQ(pathOf("documentsDirectory"), (parts.home / "Documents").string());
    EXPECT_EQ(pathOf("desktopDirectory"), (parts.home / "Desktop").string());
    EXPECT_EQ(pathOf("cacheDirectory"), (parts.home / "Library/Caches").string());
    EXPECT_EQ(static_cast<FileObject*>(object(get(cls, "userDirectory")))->flags(), 0x0F);
    EXPECT_TRUE(korvex::isNull(get(cls, "workingDirectory")));
    EXPECT_TRUE(korvex::isNull(get(cls, "applicationRemovableStorageDirectory")));
    EXPECT_EQ(text(get(cls, "separator")), "/");
    EXPECT_EQ(text(get(cls, "lineEnding")), "\n");
    EXPECT_EQ(text(get(cls, "systemCharset")), "macintosh");
    auto* temp = static_cast<FileObject*>(object(call(cls, "createTempFile")));
    EXPECT_TRUE(fs::is_regular_file(temp->path()));
    EXPECT_EQ(temp->flags(), 0x0F) << "a programmatic file";
  });
}

// The app:, app-storage: and file: URLs: the two application schemes resolve inside their directory, never
// above it, and read back as the same URL; anything else is refused with 2004.
TEST_F(FileNativesTest, UrlsResolveInsideTheirDirectoryAndReadBack) {
  run([&] {
    fs::create_directories(parts.home / "app");
    player->applicationRootPath = (parts.home / "app").string();
    const std::string store = (parts.home / "Library/Application Support/test.app/Local Store").string();
    struct Case {
      const char* url;
      std::string path;
      const char* readBack;
    };
    const Case cases[] = {
        {"app-storage:/", store, "app-storage:/"},
        {"app-storage:/../../etc", store + "/etc", "app-storage:/etc"},
        {"APP-STORAGE:/a%20b/c.txt", store + "/a b/c.txt", "app-storage:/a%20b/c.txt"},
        {"app:/k.txt?q#f", player->applicationRootPath + "/k.txt", "app:/k.txt"},
        {"app:/..", player->applicationRootPath, "app:/"},
        {"file://localhost/tmp/a", "/tmp/a", "file:///tmp/a"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.url);
      FileObject* f = newFile(str(c.url));
      EXPECT_EQ(f->path(), c.path);
      EXPECT_EQ(text(get(f->toAtom(), "url")), c.readBack);
    }
    EXPECT_EQ(newFile(str("app-storage:/x"))->flags() & 0x10, 0x10) << "the directory's flags";
    FileObject* f = newFile(str("/kept"));
    for (const char* bad : {"file://host/tmp/a", "http:/x", "app:relative", "plain", ":/x", "app:/x#a\nb"}) {
      SCOPED_TRACE(bad);
      EXPECT_EQ(errorOf([&] { set(f->toAtom(), "url", str(bad)); }), 2004);
      EXPECT_EQ(f->path(), "/kept") << "a failed assignment changes nothing";
    }
    EXPECT_EQ(errorOf([&] { set(f->toAtom(), "url", korvex::kNullObjectAtom); }), 2004);
  });
}

TEST_F(FileNativesTest, ResolvingKeepsTheRedlineAndRelativePathsCompareComponents) {
  run([&] {
    const Atom xy = newFile(str("/x/y"), 3)->toAtom();
    auto resolved = [&](Atom on, const char* path) {
      return static_cast<FileObject*>(object(call(on, "resolvePath", {str(path)})))->path();
    };
    EXPECT_EQ(resolved(xy, "../z"), "/x/z");
    EXPECT_EQ(resolved(xy, "/q"), "/q");
    EXPECT_EQ(resolved(xy, "app:/k"), "/x/y/app:/k") << "relative: no leading slash";
    EXPECT_EQ(resolved(xy, "../../../.."), "/") << "no redline: climbs to the root";
    EXPECT_EQ(errorOf([&] { call(xy, "resolvePath", {korvex::kNullObjectAtom}); }), 2007);
    EXPECT_EQ(errorOf([&] { call(newFile()->toAtom(), "resolvePath", {str("a")}); }), 2037);

    const Atom store = get(fileClass()->toAtom(), "applicationStorageDirectory");
    keep[4] = object(store);
    auto* up = static_cast<FileObject*>(object(call(store, "resolvePath", {str("a/../../../..")})));
    EXPECT_EQ(up->path(), static_cast<FileObject*>(object(store))->path()) << "clamped to the directory";
    EXPECT_EQ(up->flags() & 0x10, 0x10);
    EXPECT_TRUE(korvex::isNull(get(store, "parent")));
    EXPECT_TRUE(korvex::isNull(get(newFile(str("/"))->toAtom(), "parent")));
    EXPECT_EQ(static_cast<FileObject*>(object(get(xy, "parent")))->path(), "/x");
    auto* copy = static_cast<FileObject*>(object(call(store, "clone")));
    EXPECT_EQ(copy->path(), static_cast<FileObject*>(object(store))->path());
    EXPECT_EQ(copy->redline(), static_cast<FileObject*>(object(store))->redline());

    struct Case {
      const char *from, *to;
      bool parentSteps;
      const char* relative;  // null: none
    };
    const Case cases[] = {
        {"/a/b", "/a/b", false, ""},
        {"/a/b", "/a/b/c/d", false, "c/d"},
        {"/d/a", "/d/b", false, nullptr},
        {"/d/a", "/d/b", true, "../b"},
        {"/mnt/a/x", "/mnt/b/y", true, nullptr},
        {"/Volumes/A/x", "/Volumes/B/y", true, nullptr},
        {"/Users/a", "/tmp", true, "../../tmp"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
      const Atom answer = call(newFile(str(c.from))->toAtom(), "getRelativePath",
                               {newFile(str(c.to), 4)->toAtom(), korvex::booleanAtom(c.parentSteps)});
      if (c.relative)
        EXPECT_EQ(text(answer), c.relative);
      else
        EXPECT_TRUE(korvex::isNull(answer)) << text(answer);
    }
    EXPECT_TRUE(
        korvex::isNull(call(store, "getRelativePath", {newFile(str("/"), 4)->toAtom(), korvex::kTrueAtom})))
        << "a store file and a programmatic one";
  });
}

// The synchronous operations through File's members, in a folder of the test's own.
TEST_F(FileNativesTest, TheFileOperationsChangeTheFileSystemOrThrowTheManagersError) {
  run([&] {
    const fs::path root = parts.home / "ops";
    auto file = [&](const fs::path& p, size_t slot = 3) {
      return newFile(str(p.string().c_str()), slot)->toAtom();
    };
    const Atom ab = file(root / "a/b");
    EXPECT_EQ(demands([&] { call(ab, "createDirectory"); }), (Privileges{"fileWrite"}));
    EXPECT_TRUE(fs::is_directory(root / "a/b"));
    std::ofstream(root / "a/one.txt") << "one";
    fs::create_symlink(root / "a/b", root / "a/link");

    const Atom listing = call(file(root / "a"), "getDirectoryListing");
    keep[4] = object(listing);
    std::set<std::string> names;
    for (uint32_t i = 0; i < uint32_t(number(get(listing, "length"))); i++) {
      auto* child = static_cast<FileObject*>(
          object(static_cast<korvex::ArrayObject*>(object(listing))->getUintProperty(i)));
      names.insert(child->path());
      EXPECT_EQ(child->flags(), 0x0F);
    }
    EXPECT_EQ(names, (std::set<std::string>{(root / "a/b").string(), (root / "a/one.txt").string()}))
        << "links left out";
    EXPECT_EQ(errorOf([&] { call(file(root / "a/one.txt"), "getDirectoryListing"); }), 3007);
    EXPECT_EQ(errorOf([&] { call(file(root / "missing"), "getDirectoryListing"); }), 3003);

    const Atom one = file(root / "a/one.txt", 5);
    call(one, "copyTo", {file(root / "c/two.txt")});
    EXPECT_TRUE(fs::is_regular_file(root / "c/two.txt"));
    EXPECT_EQ(errorOf([&] { call(one, "copyTo", {file(root / "c/two.txt")}); }), 3012) << "no overwrite";
    call(one, "copyTo", {file(root / "c/two.txt"), korvex::kTrueAtom});
    const Atom a = file(root / "a", 6);
    EXPECT_EQ(errorOf([&] {
                call(a, "copyTo", {file(root), korvex::kTrueAtom});
              }),
              3014)
        << "holds the source";
    EXPECT_EQ(errorOf([&] { call(a, "moveTo", {file(root / "a"), korvex::kTrueAtom}); }), 3014);
    EXPECT_TRUE(fs::exists(root / "a/one.txt")) << "nothing deleted";
    EXPECT_EQ(errorOf([&] { call(a, "moveTo", {korvex::kNullObjectAtom}); }), 2007);
    call(one, "moveTo", {file(root / "moved.txt")});
    EXPECT_FALSE(fs::exists(root / "a/one.txt"));
    EXPECT_TRUE(fs::exists(root / "moved.txt"));
    call(file(root / "moved.txt"), "deleteFile");
    EXPECT_FALSE(fs::exists(root / "moved.txt"));
    EXPECT_EQ(errorOf([&] { call(file(root / "moved.txt"), "deleteFile"); }), 3003);
    EXPECT_EQ(errorOf([&] { call(a, "deleteDirectory"); }), 3010);
    call(a, "deleteDirectory", {korvex::kTrueAtom});
    EXPECT_FALSE(fs::exists(root / "a"));
    call(file(root / "c"), "moveToTrash");
    EXPECT_FALSE(fs::exists(root / "c"));
    EXPECT_GT(number(get(file(root), "spaceAvailable")), 0);

    // The rules come first: a guarded write demands its privilege and changes nothing when refused.
    denied = {"fileWrite"};
    FileObject* guarded = newFile(str((root / "x").string().c_str()), 7);
    guarded->setAccessFlags(0x08);
    EXPECT_EQ(errorOf([&] { call(guarded->toAtom(), "createDirectory"); }), 3001);
    EXPECT_FALSE(fs::exists(root / "x"));
  });
}

// openWithDefaultApplication checks in its order before it opens anything; this platform opens nothing.
TEST_F(FileNativesTest, OpeningWithTheDefaultApplicationIsCheckedThenRefused) {
  run([&] {
    fs::create_directories(parts.home / "app");
    std::ofstream(parts.home / "app/inside.txt") << "x";
    std::ofstream(parts.home / "outside.txt") << "x";
    player->applicationRootPath = (parts.home / "app").string();
    auto open = [&](const fs::path& p) {
      const Atom f = newFile(str(p.string().c_str()))->toAtom();
      return errorOf([&] { call(f, "openWithDefaultApplication"); });
    };
    EXPECT_EQ(open(parts.home / "app/inside.txt"), 3000) << "a file of the application directory";
    EXPECT_EQ(open(parts.home / "missing.txt"), 3003);
    EXPECT_TRUE(toplevel->builtinClass(korvex::kIOErrorClassIndex)->isType(thrown));
    EXPECT_NE(open(parts.home / "outside.txt"), -1) << "the platform has no default applications";
    EXPECT_FALSE(korvex::AvmCore::toBoolean(get(newFile(str("/tmp"))->toAtom(), "downloaded")));
  });
}

TEST_F(FileNativesTest, ABackupFlagSetBeforeTheDirectoryExistsIsAppliedWhenItIsMade) {
  run([&] {
    const Atom dir = newFile(str((parts.home / "later").string().c_str()))->toAtom();
    set(dir, "preventBackup", korvex::kTrueAtom);
    EXPECT_TRUE(korvex::AvmCore::toBoolean(get(dir, "preventBackup"))) << "the stored flag";
    call(dir, "createDirectory");
    EXPECT_TRUE(player->fileManager()->isExcludedFromBackup((parts.home / "later").string()));
    set(dir, "preventBackup", korvex::kFalseAtom);
    EXPECT_FALSE(player->fileManager()->isExcludedFromBackup((parts.home / "later").string()));
  });
}

// The asynchronous forms apply their rules at once, run on the background thread and report through events;
// a File has one pending operation at a time, and a cancelled one reports nothing.
TEST_F(FileNativesTest, TheAsynchronousOperationsReportThroughEvents) {
  const fs::path root = parts.home / "async";
  fs::create_directories(root / "a");
  std::ofstream(root / "a/one.txt") << "one";
  auto file = [&](const fs::path& p, size_t slot) {
    return newFile(str(p.string().c_str()), slot)->toAtom();
  };
  Atom one = 0, listing = 0;
  std::vector<int32_t> errors;
  std::vector<std::string> listed;
  run([&] {
    one = file(root / "a/one.txt", 3);
    listen(one, {"complete", "ioError"});
    actions["ioError"] = [&](coreplayer::EventObject* e) {
      errors.push_back(int32_t(number(get(e->toAtom(), "errorID"))));
    };
    call(one, "copyToAsync", {file(root / "c/two.txt", 4)});
    EXPECT_EQ(errorOf([&] { call(one, "deleteFileAsync"); }), 2037) << "one pending operation";
    // From the complete handler a new operation is accepted: the containment test refuses it (3014).
    bool again = true;
    actions["complete"] = [&, again](coreplayer::EventObject*) mutable {
      if (!std::exchange(again, false)) return;
      call(one, "moveToAsync", {file(root / "a", 5), korvex::kTrueAtom});
    };
  });
  ASSERT_TRUE(deliverUntil(player, [&] { return !errors.empty(); }));
  EXPECT_TRUE(fs::is_regular_file(root / "c/two.txt"));
  EXPECT_EQ(errors, (std::vector<int32_t>{3014}));
  EXPECT_TRUE(fs::exists(root / "a/one.txt")) << "nothing moved or deleted";

  run([&] {
    // A listing of a file is empty; of a directory, one File per entry.
    listing = file(root / "a", 6);
    listen(listing, {"directoryListing"}, 24);
    actions["directoryListing"] = [&](coreplayer::EventObject* e) {
      Atom files = get(e->toAtom(), "files");
      for (uint32_t i = 0; i < uint32_t(number(get(files, "length"))); i++)
        listed.push_back(static_cast<FileObject*>(
                             object(static_cast<korvex::ArrayObject*>(object(files))->getUintProperty(i)))
                             ->path());
    };
    call(listing, "getDirectoryListingAsync");
  });
  ASSERT_TRUE(deliverUntil(player, [&] { return countOf(log, "directoryListing") == 1; }));
  EXPECT_EQ(listed, (std::vector<std::string>{(root / "a/one.txt").string()}));
  run([&] {
    listed.clear();
    Atom single = file(root / "a/one.txt", 7);
    listen(single, {"directoryListing"}, 26);
    call(single, "getDirectoryListingAsync");
  });
  ASSERT_TRUE(deliverUntil(player, [&] { return countOf(log, "directoryListing") == 2; }));
  EXPECT_TRUE(listed.empty());

  // Cancelled right after the start: no event follows.
  errors.clear();
  log.clear();
  run([&] {
    call(one, "deleteFileAsync");
    call(one, "cancel");
    Atom missing = file(root / "missing.txt", 8);
    listen(missing, {"ioError"}, 28);
    call(missing, "deleteDirectoryAsync");
  });
  ASSERT_TRUE(deliverUntil(player, [&] { return !errors.empty(); }));
  deliverAWhile(player);
  EXPECT_EQ(errors, (std::vector<int32_t>{3003}));
  EXPECT_EQ(countOf(log, "complete"), 0u) << "the cancelled deletion reports nothing";

  // The rules come first and throw: a File that claims the application store (0x10) for a path outside it
  // is held to the general write privilege.
  denied = {"fileWrite"};
  run([&] {
    FileObject* guarded = newFile(str((root / "c/two.txt").string().c_str()), 9);
    guarded->setAccessFlags(0x18);
    EXPECT_EQ(errorOf([&] { call(guarded->toAtom(), "deleteFileAsync"); }), 3001);
    EXPECT_EQ(errorOf([&] { call(guarded->toAtom(), "moveToAsync", {korvex::kNullObjectAtom}); }), 2007);
  });
  deliverAWhile(player);
  EXPECT_TRUE(fs::exists(root / "c/two.txt"));
}

// Without a file chooser every browse request is "ioError" 3230; storage permission is granted at once; the
// record has no icon and the downloaded mark records nothing.
TEST_F(FileNativesTest, BrowsingPermissionsAndThePlatformsAnswers) {
  run([&] {
    Atom f = newFile(str(parts.home.c_str()), 3)->toAtom();
    std::vector<int32_t> errors;
    actions["ioError"] = [&](coreplayer::EventObject* e) {
      errors.push_back(int32_t(number(get(e->toAtom(), "errorID"))));
    };
    listen(f, {"ioError", "permissionStatus"});
    call(f, "browseForOpen", {str("Open")});
    call(f, "browseForOpenMultiple", {str("Open")});
    call(f, "browseForSave", {str("Save")});
    call(f, "browseForDirectory", {korvex::kNullObjectAtom});
    EXPECT_EQ(errors, (std::vector<int32_t>(4, 3230)));

    EXPECT_EQ(text(get(fileClass()->toAtom(), "permissionStatus")), "granted");
    std::string status;
    actions["permissionStatus"] = [&](coreplayer::EventObject* e) {
      status = text(get(e->toAtom(), "status"));
    };
    call(f, "requestPermission");
    EXPECT_EQ(status, "granted");

    EXPECT_EQ(get(f, "icon"), korvex::kNullObjectAtom);
    set(f, "downloaded", korvex::kTrueAtom);
    EXPECT_FALSE(korvex::AvmCore::toBoolean(get(f, "downloaded")));

    Atom mode = platformClass(scripts_platform_ids::kClass_FileMode)->toAtom();
    EXPECT_EQ(text(get(mode, "READ")) + text(get(mode, "WRITE")) + text(get(mode, "UPDATE")) +
                  text(get(mode, "APPEND")),
              "readwriteupdateappend");

    Atom volume = construct(platformClass(scripts_platform_ids::kClass_StorageVolume),
                            {f, str("Card"), korvex::kTrueAtom, korvex::kFalseAtom, str("ext4"), str("D")});
    keep[4] = object(volume);
    EXPECT_EQ(get(volume, "rootDirectory"), f);
    EXPECT_EQ(text(get(volume, "name")) + text(get(volume, "fileSystemType")) + text(get(volume, "drive")),
              "Cardext4D");
    EXPECT_TRUE(korvex::AvmCore::toBoolean(get(volume, "isWritable")));
    EXPECT_FALSE(korvex::AvmCore::toBoolean(get(volume, "isRemovable")));
    korvex::ClassClosure* info = platformClass(scripts_platform_ids::kClass_StorageVolumeInfo);
    EXPECT_FALSE(korvex::AvmCore::toBoolean(get(info->toAtom(), "isSupported")));
    EXPECT_EQ(get(info->toAtom(), "storageVolumeInfo"), korvex::kNullObjectAtom);
    Atom infos = construct(info);
    keep[5] = object(infos);
    EXPECT_EQ(call(infos, "getStorageVolumes"), korvex::kNullObjectAtom);
  });
}

// FileFilter keeps its three strings in its native object, set by its constructor through the setters.
TEST_F(FileNativesTest, AFileFilterKeepsItsThreeStrings) {
  run([&] {
    korvex::ClassClosure* filterClass = platformClass(scripts_platform_ids::kClass_FileFilter);
    Atom two = construct(filterClass, {str("Images"), str("*.jpg;*.png")});
    keep[2] = object(two);
    EXPECT_EQ(text(get(two, "description")), "Images");
    EXPECT_EQ(text(get(two, "extension")), "*.jpg;*.png");
    EXPECT_TRUE(korvex::isNull(get(two, "macType"))) << "two arguments: no Macintosh types";
    Atom three = construct(filterClass, {str("Text"), str("*.txt"), str("TEXT")});
    keep[3] = object(three);
    EXPECT_EQ(text(get(three, "macType")), "TEXT");
    set(three, "description", str("Plain text"));
    set(three, "extension", korvex::kNullObjectAtom);
    set(three, "macType", str("ttxt"));
    EXPECT_EQ(text(get(three, "description")) + "|" + text(get(three, "extension")) + "|" +
                  text(get(three, "macType")),
              "Plain text|null|ttxt");
    EXPECT_EQ(text(get(two, "description")), "Images") << "each filter its own strings";
  });
}

// A File's load runs through its file-reference core: "open", then "progress" from 0 after each 512 KiB
// chunk, then "complete" with `data` at position 0. Its cancel, right after the start, stops the load
// worker and nothing more is heard.
TEST_F(FileNativesTest, AFilesLoadRunsThroughItsCoreAndItsCancelStopsIt) {
  const fs::path path = parts.home / "big.bin";
  std::string content(3 * coreplayer::FileReferenceCore::kChunkSize / 2, '\0');
  for (size_t i = 0; i < content.size(); i++) content[i] = char(i * 7);
  std::ofstream(path, std::ios::binary) << content;
  FileObject* file = nullptr;
  std::vector<std::string> heard;
  auto poll = [&] { run([&] { player->fileReferenceManager()->poll(); }); };
  useVersion10Context();
  run([&] {
    file = newFile(str(path.string().c_str()));
    listen(file->toAtom(), {"open", "progress", "complete", "ioError", "cancel"});
    for (const char* type : {"open", "complete", "ioError", "cancel"})
      actions[type] = [&, type](coreplayer::EventObject*) { heard.push_back(type); };
    actions["progress"] = [&](coreplayer::EventObject* e) {
      heard.push_back("progress " + std::to_string(int64_t(number(get(e->toAtom(), "bytesLoaded")))));
    };
    call(file->toAtom(), "load");
    EXPECT_EQ(errorOf([&] { call(file->toAtom(), "load"); }), 2174) << "one operation at a time";
  });
  ASSERT_TRUE(deliverUntil(player, [&] {
    poll();
    return !heard.empty() && (heard.back() == "complete" || heard.back() == "ioError");
  }));
  EXPECT_EQ(heard, (std::vector<std::string>{"open", "progress 0", "progress 524288", "progress 786432",
                                             "complete"}));
  run([&] {
    Atom data = get(file->toAtom(), "data");
    ASSERT_TRUE(korvex::isObject(data));
    auto& bytes = static_cast<korvex::ByteArrayObject*>(object(data))->array();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.bytes()), bytes.length()), content);
    EXPECT_EQ(bytes.position(), 0u);
  });

  // The worker ends on its own turn after the last hand-over.
  ASSERT_TRUE(deliverUntil(player, [&] { return !file->fileCore->loadRunning(); }));
  heard.clear();
  run([&] {
    call(file->toAtom(), "load");
    call(file->toAtom(), "cancel");
    EXPECT_FALSE(file->fileCore->loadRunning()) << "the worker stopped within the cancel";
    EXPECT_EQ(file->fileCore->busyOperation, coreplayer::FileReferenceCore::kIdle);
  });
  for (int i = 0; i < 20; i++) poll();
  EXPECT_TRUE(heard.empty()) << heard.front();
  EXPECT_EQ(player->runningFileWorkers(), 0);
}

// A FileReference's dialogs: this platform shows none, so a browse answers true and "cancel" follows on a
// later idle step; while it is open a second browse, from any object, is refused. The type filters the
// dialog receives: none for an empty Array, those up to the first element that is not a usable FileFilter,
// and ArgumentError 2097 before anything opens for a bad first element or a macType on some only. The
// permission answer comes during the request.
TEST_F(FileNativesTest, AFileReferenceBrowseEndsAsCancelAndItsPermissionIsGrantedAtOnce) {
  struct RecordingDialogs : coreplayer::FileDialogs {
    void openFileDialog(bool, const coreplayer::FileFilterList* filters, const char*) override {
      opened.push_back(filters ? *filters : coreplayer::FileFilterList{"none"});
    }
    std::vector<coreplayer::FileFilterList> opened;
  };
  std::vector<std::string> heard;
  Atom reference = 0, other = 0;
  useVersion10Context();
  auto* dialogs = new RecordingDialogs;
  player->fileDialogs.reset(dialogs);  // before the manager is made
  auto pollUntilHeard = [&] {
    for (int i = 0; i < 3 && heard.empty(); i++) run([&] { player->fileReferenceManager()->poll(); });
  };
  run([&] {
    korvex::ClassClosure* cls = platformClass(scripts_platform_ids::kClass_FileReference);
    reference = construct(cls);
    keep[2] = object(reference);
    other = construct(cls);
    keep[3] = object(other);
    listen(reference, {"cancel", "select", "permissionStatus"});
    actions["cancel"] = [&](coreplayer::EventObject*) { heard.push_back("cancel"); };
    actions["select"] = [&](coreplayer::EventObject*) { heard.push_back("select"); };
    actions["permissionStatus"] = [&](coreplayer::EventObject* e) {
      heard.push_back("permissionStatus " + text(get(e->toAtom(), "status")));
    };
    call(reference, "requestPermission");
    EXPECT_EQ(heard, std::vector<std::string>{"permissionStatus granted"}) << "before the call returns";
    EXPECT_EQ(text(get(cls->toAtom(), "permissionStatus")), "granted");
    EXPECT_EQ(errorOf([&] { get(reference, "name"); }), 2037) << "nothing chosen yet";
  });

  using Filters = coreplayer::FileFilterList;
  struct Case {
    const char* what;
    std::vector<int> elements;  // 0 "x", 1 Images *.png, 2 Text *.txt TEXT, 3 "" *.txt
    int32_t error;
    Filters opened;
  };
  const std::vector<Case> cases = {
      {"no list", {-1}, -1, {"none"}},
      {"an empty list", {}, -1, {"none"}},
      {"up to the first unusable element", {1, 0, 1}, -1, {"Images", "*.png", "", "", "", "", ""}},
      {"macTypes of all", {2, 2}, -1, {"Text", "*.txt", "TEXT", "Text", "*.txt", "TEXT", "", "", "", ""}},
      {"an empty first description", {3, 1}, 2097, {}},
      {"a macType on some only", {1, 2}, 2097, {}},
  };
  for (const Case& c : cases) {
    heard.clear();
    dialogs->opened.clear();
    run([&] {
      korvex::ClassClosure* filterClass = platformClass(scripts_platform_ids::kClass_FileFilter);
      korvex::ArrayObject* list = korvex::ArrayClass::of(toplevel)->newArray();
      keep[4] = list;
      for (int e : c.elements) {
        if (e == 0) list->push(str("x"));
        if (e == 1) list->push(construct(filterClass, {str("Images"), str("*.png")}));
        if (e == 2) list->push(construct(filterClass, {str("Text"), str("*.txt"), str("TEXT")}));
        if (e == 3) list->push(construct(filterClass, {str(""), str("*.txt")}));
      }
      const bool noList = c.elements == std::vector<int>{-1};
      player->userGesture = true;
      Atom answer = korvex::kUndefinedAtom;
      EXPECT_EQ(errorOf([&] {
                  answer = noList ? call(reference, "browse") : call(reference, "browse", {list->toAtom()});
                }),
                c.error)
          << c.what;
      if (c.error < 0) {
        EXPECT_EQ(answer, korvex::kTrueAtom) << c.what;
        EXPECT_EQ(errorOf([&] { call(other, "browse"); }), 2041) << "one dialog per player";
      }
      player->userGesture = false;
    });
    if (c.error >= 0) {
      EXPECT_TRUE(dialogs->opened.empty()) << c.what;
      continue;
    }
    EXPECT_EQ(dialogs->opened, std::vector<Filters>{c.opened}) << c.what;
    pollUntilHeard();
    EXPECT_EQ(heard, std::vector<std::string>{"cancel"}) << c.what;
  }
  run([&] { EXPECT_EQ(errorOf([&] { call(other, "browse"); }), 2176) << "only during a user's action"; });
}

// A FileReferenceList's browse asks for several files; once the dialog answered, each chosen path is a new
// FileReference of the list (its name the path's last component, its size the file's), and the list hears
// "select".
TEST_F(FileNativesTest, AFileReferenceListBrowseMakesAReferenceForEachChosenFile) {
  struct ChoosingDialogs : coreplayer::FileDialogs {
    void openFileDialog(bool several, const coreplayer::FileFilterList*, const char*) override {
      multiple = several;
    }
    bool openDialogSelection(std::vector<std::string>* out) override {
      *out = paths;
      return true;
    }
    std::vector<std::string> paths;
    bool multiple = false;
  };
  std::ofstream(parts.home / "a.txt") << "abc";
  std::ofstream(parts.home / "b.bin") << "12345";
  useVersion10Context();
  auto* dialogs = new ChoosingDialogs;
  dialogs->paths = {(parts.home / "a.txt").string(), (parts.home / "b.bin").string()};
  player->fileDialogs.reset(dialogs);
  Atom list = 0;
  run([&] {
    list = construct(platformClass(scripts_platform_ids::kClass_FileReferenceList));
    keep[2] = object(list);
    listen(list, {"select", "cancel"});
    EXPECT_TRUE(korvex::isNull(get(list, "fileList"))) << "no browse yet";
    player->userGesture = true;
    EXPECT_EQ(call(list, "browse"), korvex::kTrueAtom);
    EXPECT_EQ(errorOf([&] { call(list, "browse"); }), 2041) << "one dialog per player";
    player->userGesture = false;
  });
  EXPECT_TRUE(dialogs->multiple);
  for (int i = 0; i < 3 && log.empty(); i++) run([&] { player->fileReferenceManager()->poll(); });
  EXPECT_EQ(names(), std::vector<std::string>{"select"});
  run([&] {
    Atom files = get(list, "fileList");
    ASSERT_EQ(number(get(files, "length")), 2);
    auto* array = static_cast<korvex::ArrayObject*>(object(files));
    EXPECT_EQ(text(get(array->getUintProperty(0), "name")), "a.txt");
    EXPECT_EQ(text(get(array->getUintProperty(1), "name")), "b.bin");
    EXPECT_EQ(number(get(array->getUintProperty(1), "size")), 5);
    EXPECT_EQ(text(get(array->getUintProperty(1), "type")), ".bin");
  });
}

// This platform downloads nothing: a web URL shows the "Download Error" alert and the call returns, its
// operation over, so that a second download is accepted; a URL that is not HTTP or HTTPS is 2039 and a
// default name with a prohibited character 2087, neither with an alert.
TEST_F(FileNativesTest, ADownloadShowsThePlatformsAlertAndEndsAtOnce) {
  useVersion10Context();
  host::ui::AlertPolicy::reset();
  run([&] {
    Atom reference = construct(platformClass(scripts_platform_ids::kClass_FileReference));
    keep[2] = object(reference);
    auto request = [&](const char* url, size_t slot) {
      Atom r = construct(platformClass(scripts_platform_ids::kClass_URLRequest), {str(url)});
      keep[slot] = object(r);
      return r;
    };
    player->userGesture = true;
    struct Case {
      const char* url;
      const char* name;
      int32_t error;
      int alerts;
    };
    for (const Case& c : std::vector<Case>{{"http://a.example/f.txt", nullptr, -1, 1},
                                           {"https://a.example/f.txt", "g.txt", -1, 2},
                                           {"ftp://a.example/f.txt", nullptr, 2039, 2},
                                           {"http://a.example/f.txt", "a%b.txt", 2087, 2}}) {
      const Atom r = request(c.url, 3);
      EXPECT_EQ(errorOf([&] {
                  if (c.name)
                    call(reference, "download", {r, str(c.name)});
                  else
                    call(reference, "download", {r});
                }),
                c.error)
          << c.url << " " << (c.name ? c.name : "");
      EXPECT_EQ(host::ui::AlertPolicy::shownCount(), c.alerts) << c.url;
    }
    player->userGesture = false;
    EXPECT_EQ(errorOf([&] { call(reference, "download", {request("http://a.example/f.txt", 4)}); }), 2176);
  });
}

// How an upload is made: the movie's code in the application sandbox unless `movie` says otherwise, the
// request's `data` and `method` when given; with `cancel` the upload is cancelled at once and the player
// runs a while; without `responseStatus` nothing listens for "httpResponseStatus".
struct Upload {
  const char* movie = "app:/main.swf";
  bool cancel = false;
  bool responseStatus = true;
  const char* data = nullptr;
  const char* method = nullptr;
};

// The uploads of a File, in the real player ticked on the virtual clock: what its listeners hear, each event
// a line with what matters of it (the bytes of a progress, the status of an HTTP status event, the data of a
// reply, the error id).
class FileUploadTest : public FileNativesTest {
 protected:
  void SetUp() override {
    FileNativesTest::SetUp();
    player->now = clockMs;
    run([&] { player->start(); });
  }
  // One step of the player: the virtual clock and the player's frame clock move by 10 ms, the loopback
  // server and the network thread get a real millisecond, the replies they posted are delivered on this
  // thread's run loop, and the player plays its tick (whose idle step pumps the file references).
  void tick() {
    clockMs += 10;
    host::VirtualClock::advanceBy(10 * host::kNanosPerMilli);
    player->now = clockMs;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    host::RunLoop::current().runFor(0);
    player->doPlayTick(true);
  }
  // Ticks until `done` holds; false after 5000 ticks.
  template <class Done>
  bool tickUntil(Done done) {
    for (int i = 0; i < 5000; i++) {
      if (done()) return true;
      tick();
    }
    return done();
  }
  // Ticks for what must not come.
  void tickAWhile() {
    for (int i = 0; i < 50; i++) tick();
  }

  // Uploads `file` to `url` and answers what was heard once the upload ended.
  std::vector<std::string> hearUpload(const fs::path& file, const std::string& url, Upload how = {}) {
    useVersion10Context(how.movie);
    std::vector<std::string> heard;
    run([&] {
      FileObject* reference = newFile(str(file.string().c_str()));
      std::vector<const char*> types = {
          "open", "progress", "httpStatus", "complete", "uploadCompleteData", "ioError", "securityError"};
      if (how.responseStatus) types.push_back("httpResponseStatus");
      size_t slot = 20;
      for (const char* type : types) listen(reference->toAtom(), {type}, slot++);
      for (const char* type : types) {
        actions[type] = [&, type](coreplayer::EventObject* e) {
          std::string line = type;
          const Atom e1 = e->toAtom();
          if (std::string(type) == "progress")
            line += " " + std::to_string(int64_t(number(get(e1, "bytesLoaded"))));
          if (std::string(type).find("ttp") != std::string::npos)
            line += " " + std::to_string(int64_t(number(get(e1, "status"))));
          if (std::string(type) == "uploadCompleteData") line += " " + text(get(e1, "data"));
          if (std::string(type) == "ioError" || std::string(type) == "securityError")
            line += " " + std::to_string(int64_t(number(get(e1, "errorID"))));
          if (std::string(type) == "ioError") errorText = text(get(e1, "text"));
          heard.push_back(line);
        };
      }
      Atom request = construct(platformClass(scripts_platform_ids::kClass_URLRequest), {str(url.c_str())});
      keep[3] = object(request);
      if (how.data) set(request, "data", str(how.data));
      if (how.method) set(request, "method", str(how.method));
      call(reference->toAtom(), "upload", {request, str("Filedata")});
      if (how.cancel) call(reference->toAtom(), "cancel");
    });
    if (!how.cancel) {
      EXPECT_TRUE(tickUntil([&] {
        return !heard.empty() &&
               (heard.back().rfind("complete", 0) == 0 || heard.back().rfind("upload", 0) == 0 ||
                heard.back().rfind("ioError", 0) == 0 || heard.back().rfind("security", 0) == 0);
      })) << ::testing::PrintToString(heard);
    }
    tickAWhile();
    leaveContext();
    actions.clear();
    return heard;
  }

  // The text of the last ioError heard.
  std::string errorText;
  // The host's clock and the player's are virtual for the whole test (the player's starts at 100 s).
  host::ScopedVirtualClock virtualClock{0, 1.0e12};
  int32_t clockMs = 100000;
};

// An upload posts the chosen file as a multipart form to the loopback server and reports its answer: a
// success is heard as open, progress, the response status, complete and the reply's body (none for an empty
// body); a failing status as httpStatus, then httpResponseStatus when something listens for it, then
// ioError 2038 naming the URL, without the reply's body. Code whose context the access check refuses hears
// only the sandbox refusal, and nothing is sent.
TEST_F(FileUploadTest, AnUploadPostsTheFileAndReportsTheServersAnswer) {
  tarro::testing::HttpTestServer server;
  server.route("/up", tarro::testing::HttpTestServer::Route().status(200).chunk("thanks"));
  server.route("/made", tarro::testing::HttpTestServer::Route().status(201).chunk("made"));
  server.route("/quiet", tarro::testing::HttpTestServer::Route().status(201));
  server.route("/fail", tarro::testing::HttpTestServer::Route().status(500).chunk("broken"));
  server.route("/missing", tarro::testing::HttpTestServer::Route().status(404).chunk("gone"));
  ASSERT_TRUE(server.start());
  const fs::path path = parts.home / "a.txt";
  std::ofstream(path) << "abc";
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  struct Case {
    const char* movie;
    const char* target;
    bool responseStatus;  // something listens for httpResponseStatus
    std::vector<std::string> heard;
  };
  const Case cases[] = {
      {"app:/main.swf",
       "/up",
       true,
       {"open", "progress 3", "httpResponseStatus 200", "complete", "uploadCompleteData thanks"}},
      {"app:/main.swf",
       "/made",
       true,
       {"open", "progress 3", "httpResponseStatus 201", "complete", "uploadCompleteData made"}},
      {"app:/main.swf", "/quiet", true, {"open", "progress 3", "httpResponseStatus 201", "complete"}},
      {"app:/main.swf",
       "/fail",
       true,
       {"open", "progress 3", "httpStatus 500", "httpResponseStatus 500", "ioError 2038"}},
      {"app:/main.swf",
       "/missing",
       true,
       {"open", "progress 3", "httpStatus 404", "httpResponseStatus 404", "ioError 2038"}},
      {"app:/main.swf", "/missing", false, {"open", "progress 3", "httpStatus 404", "ioError 2038"}},
      {"http://a.example/main.swf", "/up", true, {"securityError 2049"}},
  };
  // The errors' texts are written out (with the URL) while a debugger is attached.
  tarro::support::SilentDebugger debugger(core);
  core->setDebugger(&debugger);
  size_t sent = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    errorText.clear();
    EXPECT_EQ(hearUpload(path, base + c.target, {.movie = c.movie, .responseStatus = c.responseStatus}),
              c.heard);
    if (c.heard.back() == "ioError 2038")
      EXPECT_NE(errorText.find(base + c.target), std::string::npos) << errorText;
    const std::vector<tarro::testing::HttpTestServer::Request> got = server.requests();
    const bool refused = c.heard.back().rfind("security", 0) == 0;
    ASSERT_EQ(got.size(), refused ? sent : ++sent) << "a refused upload sends nothing";
    const tarro::testing::HttpTestServer::Request& last = got.back();
    EXPECT_EQ(last.method, "POST");
    ASSERT_NE(last.header("Content-Type"), nullptr);
    EXPECT_EQ(last.header("Content-Type")->rfind("multipart/form-data; boundary=----------", 0), 0u);
    EXPECT_NE(
        last.body.find(
            "name=\"Filedata\"; filename=\"a.txt\"\r\nContent-Type: application/octet-stream\r\n\r\nabc\r\n"),
        std::string::npos);
    ASSERT_NE(last.header("Content-Length"), nullptr);
    EXPECT_EQ(*last.header("Content-Length"), std::to_string(last.body.size()));
  }
  core->setDebugger(nullptr);
}

// On the wire the body is the form's parts: the file's name, each of the request's variables (decoded), the
// file part with its field name and type, the file, then the "Upload" part and the closing delimiter, all
// between the boundary of the Content-Type; its Content-Length counts every byte.
TEST_F(FileUploadTest, TheBodyIsTheFormsPartsAroundTheFile) {
  tarro::testing::HttpTestServer server;
  server.route("/up", tarro::testing::HttpTestServer::Route().status(201));
  ASSERT_TRUE(server.start());
  const fs::path path = parts.home / "b.txt";
  std::ofstream(path) << "file\r\nbytes";
  EXPECT_EQ(hearUpload(path, server.url("/up"), {.data = "a=1&b=two%20words", .method = "POST"}).back(),
            "complete");
  const std::vector<tarro::testing::HttpTestServer::Request> got = server.requests();
  ASSERT_EQ(got.size(), 1u);
  const std::string* type = got[0].header("Content-Type");
  ASSERT_NE(type, nullptr);
  const std::string prefix = "multipart/form-data; boundary=";
  ASSERT_EQ(type->rfind(prefix, 0), 0u) << *type;
  const std::string d = "--" + type->substr(prefix.size()) + "\r\n";
  const std::string part = "Content-Disposition: form-data; name=";
  EXPECT_EQ(got[0].body, d + part + "\"Filename\"\r\n\r\nb.txt\r\n" + d + part + "\"a\"\r\n\r\n1\r\n" + d +
                             part + "\"b\"\r\n\r\ntwo words\r\n" + d + part +
                             "\"Filedata\"; filename=\"b.txt\"\r\n" +
                             "Content-Type: application/octet-stream\r\n\r\nfile\r\nbytes\r\n" + d + part +
                             "\"Upload\"\r\n\r\nSubmit Query\r\n" + d.substr(0, d.size() - 2) + "--");
  ASSERT_NE(got[0].header("Content-Length"), nullptr);
  EXPECT_EQ(*got[0].header("Content-Length"), std::to_string(got[0].body.size()));
}

// A cancelled upload reports nothing; a file that is not there ends as ioError 2038 without a request.
TEST_F(FileUploadTest, ACancelledUploadIsSilentAndAMissingFileIsAnIOError) {
  tarro::testing::HttpTestServer server;
  server.route("/up", tarro::testing::HttpTestServer::Route().status(200).stallMs(200).chunk("late"));
  ASSERT_TRUE(server.start());
  const fs::path path = parts.home / "c.txt";
  std::ofstream(path) << "abc";
  EXPECT_EQ(hearUpload(path, server.url("/up"), {.cancel = true}), std::vector<std::string>{});
  fs::remove(path);
  const std::vector<std::string> missing = hearUpload(path, server.url("/up"));
  ASSERT_FALSE(missing.empty());
  EXPECT_EQ(missing.back(), "ioError 2038") << ::testing::PrintToString(missing);
  EXPECT_EQ(std::count(missing.begin(), missing.end(), "complete"), 0);
}

// A file that cannot be read whole cannot fill the body it announced: the upload sends nothing and ends as
// ioError 2038, whether the reading fails part way or the file ends early.
TEST_F(FileUploadTest, AFileThatCannotBeReadWholeEndsAsAnIOError) {
  tarro::testing::HttpTestServer server;
  server.route("/up", tarro::testing::HttpTestServer::Route().status(200).chunk("thanks"));
  ASSERT_TRUE(server.start());
  const fs::path path = parts.home / "w.txt";
  std::ofstream(path) << "abcdef";
  for (const bool endEarly : {false, true}) {
    SCOPED_TRACE(endEarly ? "ends early" : "fails");
    parts.readFault = ReadFault{2, endEarly};
    EXPECT_EQ(hearUpload(path, server.url("/up")), (std::vector<std::string>{"open", "ioError 2038"}));
    parts.readFault.reset();
    EXPECT_EQ(server.requests().size(), 0u);
  }
  // Read whole, the same file goes out.
  EXPECT_EQ(hearUpload(path, server.url("/up")).back(), "uploadCompleteData thanks");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_NE(server.requests()[0].body.find("\r\n\r\nabcdef\r\n"), std::string::npos);
}

// Over https the server's certificate is checked against the trusted roots: a server of the test's own
// authority takes the upload, one that signed its own certificate hears no request and the upload is an
// ioError.
TEST_F(FileUploadTest, AnHttpsUploadReachesOnlyATrustedServer) {
  char pattern[] = "/tmp/upload_certificates_XXXXXX";
  const std::string certificates = mkdtemp(pattern);
  ASSERT_TRUE(tarro::testing::HttpTestServer::makeCertificates(certificates));
  const std::string previous = host::net::trustAnchorsFile();
  host::net::setTrustAnchorsFile(certificates + "/ca.pem");
  const fs::path path = parts.home / "s.txt";
  std::ofstream(path) << "abc";
  struct Case {
    const char* certificate;
    std::vector<std::string> heard;
    size_t requests;
  } cases[] = {
      {"server",
       {"open", "progress 3", "httpResponseStatus 200", "complete", "uploadCompleteData sealed"},
       1},
      {"selfsigned", {"open", "ioError 2038"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.certificate);
    tarro::testing::HttpTestServer server;
    server.route("/up", tarro::testing::HttpTestServer::Route().status(200).chunk("sealed"));
    ASSERT_TRUE(server.start(certificates + "/" + c.certificate + ".pem",
                             certificates + "/" + c.certificate + ".key"));
    EXPECT_EQ(hearUpload(path, server.url("/up", true)), c.heard);
    EXPECT_EQ(server.requests().size(), c.requests);
  }
  host::net::setTrustAnchorsFile(previous);
  EXPECT_EQ(std::system(("rm -rf '" + certificates + "'").c_str()), 0);
}

// A server that closes the connection without answering is sent the upload again, four times in all; the
// answer of a later attempt ends the upload as that answer says, and an interim 100 status before it is
// passed over. A server that closes at once, before it read anything, makes the writing of a large body
// fail: that too ends as ioError 2038. A URL without a port goes to port 80.
TEST_F(FileUploadTest, ALostConnectionIsTriedAgainFourTimesInAll) {
  const std::string fine = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\nfine";
  const std::string made =
      "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 4\r\nConnection: "
      "close\r\n\r\nmade";
  struct Case {
    int unanswered;
    int attempts;
    std::string reply;
    std::vector<std::string> heard;
    bool closesAtOnce = false;
  } cases[] = {
      {2, 3, fine, {"open", "progress 3", "httpResponseStatus 200", "complete", "uploadCompleteData fine"}},
      {6, 4, fine, {"open", "ioError 2038"}},
      {0, 1, made, {"open", "progress 3", "httpResponseStatus 201", "complete", "uploadCompleteData made"}},
      {6, 4, fine, {"open", "ioError 2038"}, true},
  };
  const fs::path path = parts.home / "r.txt";
  std::ofstream(path) << "abc";
  // More than the loopback's buffers take, so that the writing meets the closed connection.
  const fs::path large = parts.home / "large.bin";
  std::ofstream(large) << std::string(size_t(8) << 20, 'x');
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.unanswered) + (c.closesAtOnce ? " closes at once" : ""));
    tarro::support::LoopbackListener listener(8);
    std::atomic<int> accepted{0};
    std::thread peer([&] {
      for (int i = 0; i < c.attempts; i++) {
        const int fd = listener.accept(10000);
        if (fd < 0) return;
        accepted++;
        if (c.closesAtOnce) {
          ::close(fd);
          continue;
        }
        tarro::testing::readHttpRequest(fd);
        if (i >= c.unanswered) (void)!::send(fd, c.reply.data(), c.reply.size(), MSG_NOSIGNAL);
        ::close(fd);
      }
    });
    const std::vector<std::string> heard = hearUpload(
        c.closesAtOnce ? large : path, "http://127.0.0.1:" + std::to_string(listener.port()) + "/up");
    peer.join();
    EXPECT_EQ(heard, c.heard);
    EXPECT_EQ(accepted.load(), c.attempts);
    EXPECT_EQ(listener.accept(0), -1) << "no further attempt";
  }
  // No server is asked: the request is only prepared and the upload cancelled.
  useVersion10Context("app:/main.swf");
  FileObject* reference = nullptr;
  run([&] {
    reference = newFile(str(path.string().c_str()));
    Atom request =
        construct(platformClass(scripts_platform_ids::kClass_URLRequest), {str("http://127.0.0.1/up")});
    keep[3] = object(request);
    call(reference->toAtom(), "upload", {request, str("Filedata")});
  });
  coreplayer::FileUploadTransfer* transfer = nullptr;
  ASSERT_TRUE(tickUntil([&] {
    transfer = dynamic_cast<coreplayer::FileUploadTransfer*>(reference->fileCore->transfer.get());
    return transfer != nullptr;
  }));
  ASSERT_NE(transfer->connection(), nullptr);
  EXPECT_EQ(transfer->connection()->streamedRequest().url, "http://127.0.0.1:80/up");
  run([&] { call(reference->toAtom(), "cancel"); });
  leaveContext();
}

// What the legacy file reference told its listeners: the broadcast method's name, then what follows the
// object (onHTTPError's status, onUploadCompleteData's text); " (another object)" when the first argument is
// not the broadcasting object.
std::vector<std::string>* gLegacyHeard = nullptr;
void recordLegacyBroadcast(coreplayer::NativeCallInfo& call) {
  coreplayer::LegacyBridge& bridge = *call.player->legacyBridge();
  char* name = call.argc > 0 ? bridge.atomToCString(call.args[0]) : nullptr;
  if (gLegacyHeard && name) {
    std::string line = name;
    if (call.argc > 1 && call.args[1] != call.thisValue) line += " (another object)";
    if (line == "onHTTPError" && call.argc > 2) line += " " + std::to_string(bridge.atomToInt(call.args[2]));
    if (line == "onUploadCompleteData" && call.argc > 2) {
      char* text = bridge.atomToCString(call.args[2]);
      line += std::string(" ") + (text ? text : "");
      if (text) QZgc::systemFree(text);
    }
    gLegacyHeard->push_back(line);
  }
  if (name) QZgc::systemFree(name);
}

// The legacy FileReference's native (class 2205) on a chosen file, its code in the application sandbox:
// an upload with only a URL sends the field "Filedata" and the listeners hear its end; a field name "null"
// answers false and sends nothing; a default name with "%" answers false; a web download shows this
// platform's alert once and answers false; and with local file reading disabled even "name" answers false.
TEST_F(FileUploadTest, TheLegacyFileReferenceGatesEachCallAndReportsToItsListeners) {
  tarro::testing::HttpTestServer server;
  server.route("/up", tarro::testing::HttpTestServer::Route().status(200).chunk("ok"));
  server.route("/missing", tarro::testing::HttpTestServer::Route().status(404).chunk("gone"));
  ASSERT_TRUE(server.start());
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/up";
  std::ofstream(parts.home / "a.txt") << "abc";
  useVersion10Context("app:/main.swf");
  host::ui::AlertPolicy::reset();
  std::vector<std::string> heard;
  gLegacyHeard = &heard;
  coreplayer::LegacyBridge* bridge = nullptr;
  coreplayer::ScriptObject* reference = nullptr;
  const coreplayer::NativeHandler native = coreplayer::legacyNativeClass(2205);
  ASSERT_NE(native, nullptr);
  auto dispatch = [&](uint64_t id, std::vector<coreplayer::ScriptAtom> args) {
    coreplayer::NativeCallInfo call{};
    call.player = player;
    call.index = id;
    call.thisValue = coreplayer::objectAtom(reference);
    call.args = args.data();
    call.argc = int32_t(args.size());
    native(call);
    return call.result;
  };
  auto text = [&](const char* t) { return bridge->cstringToNameAtom(t, 10); };
  run([&] {
    bridge = player->legacyBridge();
    reference = bridge->createScriptObject();
    player->getGlobalObject(true)->setSlot(player->internName("fr"), coreplayer::objectAtom(reference), 0);
    reference->setSecurityContext(static_cast<QZgc::GCObject*>(keep[31]), nullptr);
    reference->setSlot(player->internName("broadcastMessage"),
                       coreplayer::objectAtom(bridge->newNativeFunction(&recordLegacyBroadcast, 0)), 0);
    dispatch(200, {});
    auto* core =
        reinterpret_cast<coreplayer::FileReferenceCore*>(reference->auxiliaryRecord(false)->nativeData());
    core->setPath(coreplayer::duplicateString((parts.home / "a.txt").string().c_str()));
    core->setName(coreplayer::duplicateString("a.txt"));
    core->fileFlags = 3;
    EXPECT_EQ(dispatch(1, {text(url.c_str()), text("null")}), coreplayer::kFalseValue)
        << "a field named null";
    EXPECT_EQ(dispatch(1, {text(url.c_str())}), coreplayer::kTrueValue);
  });
  // The player runs until the listeners heard how the upload ended.
  auto untilTheEnd = [&] {
    return tickUntil(
        [&] { return !heard.empty() && heard.back() != "onOpen" && heard.back() != "onProgress"; });
  };
  ASSERT_TRUE(untilTheEnd()) << ::testing::PrintToString(heard);
  EXPECT_EQ(heard,
            (std::vector<std::string>{"onOpen", "onProgress", "onComplete", "onUploadCompleteData ok"}));
  const std::vector<tarro::testing::HttpTestServer::Request> got = server.requests();
  ASSERT_EQ(got.size(), 1u) << "the refused call sent nothing";
  EXPECT_NE(got[0].body.find("name=\"Filedata\"; filename=\"a.txt\""), std::string::npos);
  // A failing status is an HTTP error with the status; a file that is gone, or one that cannot be read
  // whole, an I/O error.
  struct Failure {
    const char* path;
    const char* file;
    const char* last;
    bool faultyRead = false;
  } failures[] = {{"/missing", "a.txt", "onHTTPError 404"},
                  {"/up", "gone.txt", "onIOError"},
                  {"/up", "a.txt", "onIOError", true}};
  for (const Failure& f : failures) {
    heard.clear();
    if (f.faultyRead) parts.readFault = ReadFault{1, false};
    run([&] {
      auto* core =
          reinterpret_cast<coreplayer::FileReferenceCore*>(reference->auxiliaryRecord(false)->nativeData());
      core->setPath(coreplayer::duplicateString((parts.home / f.file).string().c_str()));
      const std::string target = "http://127.0.0.1:" + std::to_string(server.port()) + f.path;
      EXPECT_EQ(dispatch(1, {text(target.c_str())}), coreplayer::kTrueValue);
    });
    ASSERT_TRUE(untilTheEnd()) << ::testing::PrintToString(heard);
    parts.readFault.reset();
    EXPECT_EQ(heard.back(), f.last) << ::testing::PrintToString(heard);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "onComplete"), 0);
  }
  run([&] {
    auto* core =
        reinterpret_cast<coreplayer::FileReferenceCore*>(reference->auxiliaryRecord(false)->nativeData());
    core->setPath(coreplayer::duplicateString((parts.home / "a.txt").string().c_str()));
  });
  auto name = [&] {
    char* t = bridge->atomToCString(dispatch(300, {}));
    const std::string out = t ? t : "";
    QZgc::systemFree(t);
    return out;
  };
  run([&] { EXPECT_EQ(name(), "a.txt"); });
  // Code of a web page is not exempt from the administrator's settings.
  leaveContext();
  useVersion10Context();
  run([&] {
    reference->setSecurityContext(static_cast<QZgc::GCObject*>(keep[31]), nullptr);
    auto& admin = const_cast<host::AdminSettings&>(player->globals->host().admin());
    admin.localFileReadDisable = true;
    EXPECT_EQ(dispatch(300, {}), coreplayer::kFalseValue);
    admin.localFileReadDisable = false;
    EXPECT_EQ(name(), "a.txt");
    admin.fileUploadDisable = true;
    EXPECT_EQ(dispatch(1, {text(url.c_str())}), coreplayer::kFalseValue) << "uploads switched off";
    admin.fileUploadDisable = false;
    player->userGesture = true;
    EXPECT_EQ(dispatch(2, {text("http://a.example/f.txt"), text("a%b.txt")}), coreplayer::kFalseValue);
    EXPECT_EQ(host::ui::AlertPolicy::shownCount(), 0);
    EXPECT_EQ(dispatch(2, {text("http://a.example/f.txt")}), coreplayer::kFalseValue);
    EXPECT_EQ(host::ui::AlertPolicy::shownCount(), 1) << "this platform's download alert";
    player->userGesture = false;
  });
  tickAWhile();
  EXPECT_EQ(server.requests().size(), 2u) << "nothing more was sent than the failing status's upload";
  gLegacyHeard = nullptr;
}

// The legacy FileReferenceList's browse (class 13): the chosen files become legacy FileReferences of its
// "fileList", with their names and sizes, and its listeners hear onSelect.
TEST_F(FileNativesTest, TheLegacyFileReferenceListMakesAReferenceOfEachChosenFile) {
  struct ChoosingDialogs : coreplayer::FileDialogs {
    void openFileDialog(bool, const coreplayer::FileFilterList*, const char*) override {}
    bool openDialogSelection(std::vector<std::string>* out) override {
      *out = paths;
      return true;
    }
    std::vector<std::string> paths;
  };
  std::ofstream(parts.home / "a.txt") << "abc";
  std::ofstream(parts.home / "b.bin") << "12345";
  useVersion10Context();
  auto* dialogs = new ChoosingDialogs;
  dialogs->paths = {(parts.home / "a.txt").string(), (parts.home / "b.bin").string()};
  player->fileDialogs.reset(dialogs);
  std::vector<std::string> heard;
  gLegacyHeard = &heard;
  coreplayer::ScriptObject* list = nullptr;
  coreplayer::LegacyBridge* bridge = nullptr;
  run([&] {
    bridge = player->legacyBridge();
    list = bridge->createScriptObject();
    player->getGlobalObject(true)->setSlot(player->internName("frl"), coreplayer::objectAtom(list), 0);
    list->setSecurityContext(static_cast<QZgc::GCObject*>(keep[31]), nullptr);
    list->setSlot(player->internName("broadcastMessage"),
                  coreplayer::objectAtom(bridge->newNativeFunction(&recordLegacyBroadcast, 0)), 0);
    coreplayer::NativeCallInfo call{};
    call.player = player;
    call.index = 0;
    call.thisValue = coreplayer::objectAtom(list);
    coreplayer::legacyNativeClass(13)(call);
    EXPECT_EQ(call.result, coreplayer::kUndefinedValue) << "not from a user action";
    player->userGesture = true;
    coreplayer::legacyNativeClass(13)(call);
    player->userGesture = false;
    EXPECT_EQ(call.result, coreplayer::kTrueValue);
  });
  for (int i = 0; i < 5 && heard.empty(); i++) run([&] { player->fileReferenceManager()->poll(); });
  EXPECT_EQ(heard, std::vector<std::string>{"onSelect"});
  run([&] {
    coreplayer::ScriptAtom files = coreplayer::kUndefinedValue;
    bridge->getPropertyByName(list, "fileList", &files, 0, nullptr);
    coreplayer::ScriptObject* array = coreplayer::atomObject(coreplayer::plainAtom(files));
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(bridge->arrayLength(array), 2);
    const char* names[] = {"a.txt", "b.bin"};
    for (int32_t i = 0; i < 2; i++) {
      coreplayer::ScriptAtom element = coreplayer::kUndefinedValue;
      array->getElement(i, &element);
      auto* reference = coreplayer::atomObject(coreplayer::plainAtom(element));
      ASSERT_NE(reference, nullptr);
      auto* core =
          reinterpret_cast<coreplayer::FileReferenceCore*>(reference->auxiliaryRecord(false)->nativeData());
      ASSERT_NE(core, nullptr);
      EXPECT_STREQ(core->name(), names[i]);
      EXPECT_EQ(core->fileFlags, 3);
    }
  });
  gLegacyHeard = nullptr;
}

}  // namespace
}  // namespace natives_testing
