// Fuzzes File's path algorithms with arbitrary texts: the input is an operation byte and up to three texts
// (each a length byte and that many bytes, taken as UTF-8). The texts go through the `url` and `nativePath`
// setters of a new File, and through `resolvePath` and `getRelativePath` on the application storage
// directory, the application directory (both with a redline) and a File without one. Each call either
// answers or throws a script Error; a File that started inside the storage or the application directory
// never resolves a relative path outside it, an "app-storage:" or "app:" URL never names a file outside its
// directory, and no path or relative path ever holds a NUL. Nothing may crash, hang or leave the core's frame
// chains changed.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/byte_input.h"
#include "fuzz/script_outcome.h"
#include "player/core/avm/player_toplevel.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "storage/files/file_natives.h"
#include "storage/files/file_objects.h"
#include "tests/player/test_player.h"
#include "tests/support/platform_movie.h"
#include "vm/core/class_closure.h"
#include "vm/core/exceptions.h"
#include "vm/core/multiname.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/lib/vm_string.h"

namespace {

namespace fs = std::filesystem;
using coreplayer::FileObject;
using korvex::Atom;
using tarro::fuzzing::outcome;

// A sandbox home of the process's own (made once, left for the system's temporary directory).
struct HomeParts : coreplayer::PlayerParts {
  HomeParts() : home(fs::temp_directory_path() / ("fuzz-file-paths-" + std::to_string(::getpid()))) {
    fs::create_directories(home / "Documents");
    fs::create_directories(home / "app");
  }
  std::unique_ptr<host::CTFileManager> fileManager(coreplayer::CorePlayer*) override {
    return std::make_unique<host::CTFileManager>((home / "Documents").string());
  }
  fs::path home;
};

void grantAll(coreplayer::PlayerAvmCore*, const char*) {}

struct World {
  World() : world(parts) {
    coreplayer::setPrivilegeCheck(&grantAll);
    player = world.makePlayer();
    player->hasDescriptor = true;
    player->descriptor.applicationElements["id"] = "fuzz.paths";
    player->applicationRootPath = (parts.home / "app").string();
    player->enter([&] {
      core = tarro::support::bootPlatformCore(player);
      keep = static_cast<void**>(player->gc->allocRootMemory(8 * sizeof(void*)));
      cls = core->toplevel()->platformClass(scripts_platform_ids::kClass_File);
      keep[0] = cls;
      storage = static_cast<FileObject*>(object(get(cls->toAtom(), "applicationStorageDirectory")));
      keep[1] = storage;
      application = static_cast<FileObject*>(object(get(cls->toAtom(), "applicationDirectory")));
      keep[2] = application;
    });
  }
  static korvex::ScriptObject* object(Atom a) {
    return reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(a));
  }
  korvex::Multiname name(const char* n) {
    return korvex::Multiname(core->findPublicNamespace(), core->internStringLatin1(n));
  }
  Atom get(Atom on, const char* n) {
    korvex::Multiname m = name(n);
    return core->toplevel()->getProperty(on, m, korvex::toVTable(core->toplevel(), on));
  }
  void set(Atom on, const char* n, Atom value) {
    korvex::Multiname m = name(n);
    core->toplevel()->setProperty(on, m, value, korvex::toVTable(core->toplevel(), on));
  }
  Atom call(Atom on, const char* n, std::initializer_list<Atom> args) {
    Atom argv[3] = {on};
    int32_t i = 1;
    for (Atom a : args) argv[i++] = a;
    return core->toplevel()->callProperty(on, name(n), i - 1, argv);
  }
  FileObject* newFile() {
    Atom argv[1] = {cls->toAtom()};
    auto* f = static_cast<FileObject*>(object(cls->construct(0, argv)));
    keep[3] = f;
    return f;
  }

  HomeParts parts;
  tarro::testing::TestPlayerWorld world;
  tarro::testing::TestPlayer* player = nullptr;
  coreplayer::PlayerAvmCore* core = nullptr;
  void** keep = nullptr;
  korvex::ClassClosure* cls = nullptr;
  FileObject* storage = nullptr;
  FileObject* application = nullptr;
};

World& world() {
  static auto* w = new World();
  return *w;
}

// path lies at or below directory.
bool inside(const std::string& path, const std::string& directory) {
  return path == directory ||
         (path.size() > directory.size() && path.compare(0, directory.size(), directory) == 0 &&
          (directory.back() == '/' || path[directory.size()] == '/'));
}

bool holdsNul(const std::string& text) {
  return text.find('\0') != std::string::npos;
}

std::string utf8(korvex::AvmCore* core, Atom value) {
  korvex::StringUtf8Buffer b(core->atomToString(value));
  return std::string(b.c_str(), size_t(b.length()));
}

// A File answered by a call that did not throw: the path may not hold a NUL.
FileObject* checked(Atom value) {
  if (!korvex::isObject(value)) return nullptr;
  auto* f = static_cast<FileObject*>(World::object(value));
  if (holdsNul(f->path())) std::abort();
  return f;
}

}  // namespace

// Pools keep plain vectors inside collected objects, whose pages the leak checker does not scan: every such
// vector would look lost. Memory growth is what the fuzzer's RSS limit watches instead.
extern "C" int __lsan_is_turned_off() {
  return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1024) return 0;
  tarro::fuzzing::ByteInput in(data, size);
  const uint8_t op = in.byte();
  std::string texts[3];
  for (std::string& t : texts) {
    const uint8_t n = in.byte();
    for (uint8_t i = 0; i < n && !in.empty(); i++) t += char(in.byte());
  }
  World& w = world();
  w.player->enter([&] {
    coreplayer::PlayerAvmCore* core = w.core;
    korvex::Toplevel* toplevel = core->toplevel();
    korvex::MethodFrame* const frames = core->currentMethodFrame;
    korvex::ExceptionFrame* const tries = core->exceptionFrame;
    auto string = [&](const std::string& t) {
      korvex::String* s = core->newStringUTF8(reinterpret_cast<const uint8_t*>(t.data()), int32_t(t.size()));
      return s->toAtom();
    };
    const std::string storage = w.storage->path(), application = w.application->path();
    auto mustNotThrowOther = [&](auto&& work) {
      if (outcome(core, toplevel, work) == 2) std::abort();
    };

    // The setters of a new File: a URL of an application scheme stays in its directory.
    FileObject* f = w.newFile();
    mustNotThrowOther([&] {
      w.set(f->toAtom(), (op & 1) ? "url" : "nativePath", string(texts[0]));
      checked(f->toAtom());
    });
    for (const char* scheme : {"app-storage:/", "app:/"}) {
      FileObject* g = w.newFile();
      mustNotThrowOther([&] {
        w.set(g->toAtom(), "url", string(scheme + texts[0]));
        const std::string& home = scheme[3] == '-' ? storage : application;
        if (g->hasPath() && !inside(checked(g->toAtom())->path(), home)) std::abort();
      });
    }

    // resolvePath from each base: a relative path (one that does not begin with "/") resolved on either
    // directory, or on a file resolved inside one, stays inside; an absolute path names a new File.
    FileObject* bases[3] = {w.storage, w.application, f};
    FileObject* base = bases[(op >> 1) % 3];
    const std::string* home = base == w.storage ? &storage : base == w.application ? &application : nullptr;
    auto relative = [](const std::string& t) { return t.empty() || t[0] != '/'; };
    Atom resolved = korvex::kNullObjectAtom;
    mustNotThrowOther([&] {
      resolved = w.call(base->toAtom(), "resolvePath", {string(texts[1])});
      w.keep[4] = World::object(resolved);
      FileObject* r = checked(resolved);
      if (!home || !relative(texts[1])) home = nullptr;
      if (r && home && !inside(r->path(), *home)) std::abort();
      FileObject* a = checked(w.call(resolved, "resolvePath", {string(texts[2])}));
      if (a && home && relative(texts[2]) && !inside(a->path(), *home)) std::abort();
    });

    // getRelativePath between the base and what it resolved to, both ways, with and without "..".
    if (korvex::isObject(resolved)) {
      const Atom useDotDot = (op & 8) ? korvex::kTrueAtom : korvex::kFalseAtom;
      for (int direction = 0; direction < 2; direction++)
        mustNotThrowOther([&] {
          Atom from = direction ? resolved : base->toAtom(), to = direction ? base->toAtom() : resolved;
          Atom relative = w.call(from, "getRelativePath", {to, useDotDot});
          if (korvex::isString(relative) && holdsNul(utf8(core, relative))) std::abort();
        });
    }
    w.keep[3] = w.keep[4] = nullptr;
    if (core->currentMethodFrame != frames || core->exceptionFrame != tries) std::abort();
  });
  return 0;
}
