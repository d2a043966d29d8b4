// A movie whose document class reads a file of the documents directory with FileStream.openAsync, fed
// through the load road into the real player ticked on the virtual clock: the stream's thread reads the
// file while the player plays, the player's message queue delivers the stream's events to the movie's
// listeners, which read what arrived in each "progress", close the stream at "complete" and log "close".
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "filestest_movie/filestest_movie_natives.h"
#include "natives/events/event_hooks.h"
#include "net/security/security_services.h"
#include "platform/host/files/file_manager.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_avm_parts.h"
#include "player/core/avm/player_toplevel.h"
#include "scripts/core/builtin_library.h"
#include "tests/player/core/playing_movie.h"
#include "tests/support/compiled_stub.h"
#include "vm/core/class_closure.h"
#include "vm/core/method_env.h"
#include "vm/core/multiname.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/exec/compiled_library_record.h"
#include "vm/lib/vm_string.h"

// The block's entry script: fstest.Reader.run(), the reader's own bytecode, with the movie's code context.
void filestest_movie::compiled::global_scriptInit1(korvex::ScriptObject*, korvex::MethodEnv* env) {
  korvex::AvmCore* core = env->core();
  korvex::MethodFrame frame(core, env);
  korvex::Namespace* fstest = core->internNamespace(
      core->newPublicNamespace(core->internStringLatin1("fstest"), korvex::kPublicNamespace));
  korvex::Multiname reader(fstest, core->internStringLatin1("Reader"));
  korvex::Atom cls = korvex::aotGetProperty(&frame, &reader,
                                            korvex::aotFindPropStrict(nullptr, &reader, env, -1, 0, nullptr));
  korvex::Multiname run(core->findPublicNamespace(), core->internStringLatin1("run"));
  korvex::Atom argv[1] = {cls};
  korvex::aotCallPropertyArgs(&frame, &run, 1, argv);
}

namespace tarro::testing {
namespace {

namespace fs = std::filesystem;
using namespace movie_tags;

// The shell's parts (the script VM's with the security layer's table) over a documents directory of the
// test's own.
struct FilesParts : coreplayer::PlayerAvmParts {
  static coreplayer::ScriptLibraries builtins() {
    coreplayer::ScriptLibraries libraries;
    libraries.builtins = &scripts_core::builtinLibrary();
    return libraries;
  }
  explicit FilesParts(std::string documents) : PlayerAvmParts(builtins()), documents(std::move(documents)) {}
  std::unique_ptr<coreplayer::PlayerVm> vmCore(coreplayer::CorePlayer* p, bool debuggerEnabled) override {
    std::unique_ptr<coreplayer::PlayerVm> vm = PlayerAvmParts::vmCore(p, debuggerEnabled);
    if (auto* core = dynamic_cast<coreplayer::PlayerAvmCore*>(vm.get())) coreplayer::installEventHooks(core);
    return vm;
  }
  std::unique_ptr<host::CTFileManager> fileManager(coreplayer::CorePlayer*) override {
    auto files = std::make_unique<host::CTFileManager>(documents);
    files->setMinimumFreeBytesForWrites(0);
    return files;
  }
  std::unique_ptr<coreplayer::SecurityServices> security(coreplayer::CorePlayer* p) override {
    return std::make_unique<coreplayer::TableSecurityServices>(p, coreplayer::SecuritySettings{});
  }
  std::string documents;
};

// One frame: script-VM content, the compiled block's stub (its entry script runs the reader) and a square.
std::vector<uint8_t> readerMovie() {
  SwfWriter w = header(10, PlayingMovie::kStageWidth, PlayingMovie::kStageHeight, 30, 1);
  w.beginTag(69, false);
  w.writeU32(0x08);
  w.endTag();
  w.beginTag(82, true);
  w.writeU32(0);
  w.writeByte('r');
  w.writeByte(0);
  std::vector<uint8_t> stub = support::stubOf(filestest_movie::record);
  w.writeBytes(stub.data(), int64_t(stub.size()));
  w.endTag();
  square(w, 1, 800, 0x2020E0);
  place(w, 1, 1, 200, 400);
  showFrame(w);
  return finish(w);
}

class AsyncStreamMovie : public ::testing::Test {
 protected:
  void SetUp() override {
    static korvex::CompiledLibraryRecord* const records[] = {&filestest_movie::record};
    korvex::setCompiledLibraryList(records, 1);
    home = fs::temp_directory_path() / ("async-stream-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home / "Documents");
  }
  void TearDown() override {
    korvex::setCompiledLibraryList(nullptr, 0);
    fs::remove_all(home);
  }
  fs::path home;
};

TEST_F(AsyncStreamMovie, AScriptReadsAFileInProgressEventsThenGetsCompleteAndClose) {
  // Three read-ahead blocks and a bit: more than one "progress".
  std::string content;
  for (int i = 0; i < 3 * 8192 + 100; i++) content += char('A' + i % 23);
  std::ofstream(home / "Documents/async.txt", std::ios::binary) << content;

  FilesParts parts((home / "Documents").string());
  PlayingMovie movie(PlayingMovie::kViewWidth, PlayingMovie::kViewHeight, &parts);
  ASSERT_TRUE(movie.start());
  movie.root()->url = "app:/reader.swf";
  movie.load(readerMovie());
  std::string log, text;
  auto read = [&] {
    movie.p->enter([&] {
      auto* core = dynamic_cast<coreplayer::PlayerAvmCore*>(movie.p->avmCore.get());
      korvex::ClassClosure* reader =
          core->toplevel()->resolveClassByName(core->domainEnvOfMovie(movie.root()), "fstest.Reader");
      if (!reader) return;
      auto field = [&](const char* name) {
        korvex::Multiname n(core->findPublicNamespace(), core->internStringLatin1(name));
        korvex::StringUtf8Buffer b(
            core->atomToString(core->toplevel()->getProperty(reader->toAtom(), n, reader->vtable())));
        return std::string(b.c_str(), size_t(b.length()));
      };
      log = field("log");
      text = field("text");
    });
  };
  // The stream's thread runs in real time: the player is ticked (33 virtual ms a frame) until the log ends.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (log.find("close;") == std::string::npos && std::chrono::steady_clock::now() < until) {
    movie.runFor(33, 33);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    read();
  }
  EXPECT_TRUE(movie.p->logLines.empty()) << movie.p->logLines.front();
  EXPECT_EQ(text, content) << "every byte read in the progress handlers";
  const std::string total = std::to_string(content.size());
  ASSERT_NE(log.find("progress " + total + "/" + total + ";"), std::string::npos) << log;
  EXPECT_EQ(log.substr(log.size() - std::string("complete;close;").size()), "complete;close;") << log;
  EXPECT_EQ(log.find("progress"), 0u) << log;
}

}  // namespace
}  // namespace tarro::testing
