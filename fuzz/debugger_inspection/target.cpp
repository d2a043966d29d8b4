// The tool's inspection commands with arbitrary payloads: a probe script (movie/) stops at its debug line
// with a few objects, whose ids the debugger names to the tool first (its frame and the members of the
// probe). Each input is a sequence of commands (a byte choosing the command, a length byte, the payload;
// the choice's high bit puts the id of one of the named values at the payload's start) that the player
// debugger hands to the script machine's debugger during that stop. Nothing may read outside a payload or
// dereference an id the debugger did not name; what runs for the tool (getters, calls, setters) throws
// nothing into the player; the stop's replies parse as records.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

#include "diag/debugger/data_recorder.h"
#include "diag/debugger/debugger_messages.h"
#include "diag/debugger/message_reader.h"
#include "diag/debugger/player_debugger.h"
#include "diag/debugger/player_debugger_agent.h"
#include "diag/debugger/vm/player_vm_debugger.h"
#include "fuzz/script_outcome.h"
#include "fuzz_debugger_probe/fuzz_debugger_probe_natives.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "tests/player/test_player.h"
#include "tests/support/platform_movie.h"
#include "vm/core/class_closure.h"
#include "vm/core/exceptions.h"
#include "vm/core/multiname.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"

namespace {

using diag::Command;
using korvex::Atom;

// The parts a debugging platform gives its players.
struct DebuggerParts : coreplayer::PlayerParts {
  std::unique_ptr<coreplayer::PlayerDebugger> debugger(coreplayer::CorePlayer* p) override {
    return diag::makePlayerDebugger(p);
  }
  coreplayer::DebuggerAgent* debuggerAgent(coreplayer::CorePlayer* p) override {
    return diag::makeDebuggerAgent(p);
  }
};

// The VM debugger whose stop serves the current input instead of waiting for a tool.
class FuzzDebugger final : public diag::PlayerVmDebugger {
 public:
  using PlayerVmDebugger::PlayerVmDebugger;
  std::function<void()> serve;

 protected:
  bool pauseRequested() override { return bool(serve); }
  void enterDebugger() override {
    std::function<void()> run = std::move(serve);
    serve = nullptr;
    serveStop(run);
  }
};

constexpr Command kCommands[] = {Command::GetVariable,  Command::GetVariableWithGetters,
                                 Command::SetVariable,  Command::GetFrame,
                                 Command::AddWatch,     Command::RemoveWatch,
                                 Command::AddWatchWide, Command::RemoveWatchWide,
                                 Command::CallFunction, Command::EvaluateOperator};

struct World {
  World() : world(parts, "", true) {
    static korvex::CompiledLibraryRecord* const records[] = {&fuzz_debugger_probe::record};
    korvex::setCompiledLibraryList(records, 1);
    player = world.makePlayer();
    player->enter([&] {
      coreplayer::ScriptLibraries libraries;
      libraries.builtins = &scripts_core::builtinLibrary();
      player->avmCore = std::make_unique<coreplayer::PlayerAvmCore>(player, true, libraries);
      core = static_cast<coreplayer::PlayerAvmCore*>(player->avmCore.get());
      debugger = std::make_unique<FuzzDebugger>(core, player, core->makeVmDebuggerHost());
      debugger->setEnabled(true);
      core->setDebugger(debugger.get());
      keep = static_cast<void**>(player->gc->allocRootMemory(4 * sizeof(void*)));
      coreplayer::ScriptPlayer* movie = player->rootMovie();
      keep[0] = movie;
      tarro::support::loadMovieBlock(core, movie, fuzz_debugger_probe::record);
      probeClass = core->toplevel()->resolveClassByName(core->domainEnvOfMovie(movie), "fuzz.Probe");
      keep[1] = probeClass;
    });
  }
  DebuggerParts parts;
  tarro::testing::TestPlayerWorld world;
  tarro::testing::TestPlayer* player = nullptr;
  coreplayer::PlayerAvmCore* core = nullptr;
  std::unique_ptr<FuzzDebugger> debugger;
  void** keep = nullptr;
  korvex::ClassClosure* probeClass = nullptr;
};

World& world() {
  static World* w = new World();
  return *w;
}

// The ids of the objects and namespaces in a listing.
void collectIds(diag::MessageReader r, std::vector<uint64_t>& ids) {
  while (!r.atEnd() && !r.failed()) {
    r.readU64();
    r.readString();
    const uint16_t type = r.readU16();
    r.readU32();
    if (type == diag::kNumberType || type == diag::kStringType) {
      r.readString();
    } else if (type == diag::kBooleanType) {
      r.readU8();
    } else if (type == diag::kObjectType || type == diag::kNamespaceType) {
      ids.push_back(r.readU64());
      r.readU32();
      r.readU16();
      r.readU16();
      r.readString();
    }
  }
}

}  // namespace

// Pools keep plain vectors inside collected objects, whose pages the leak checker does not scan.
extern "C" int __lsan_is_turned_off() {
  return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  World& w = world();
  auto* tool = dynamic_cast<diag::PlayerDebugger*>(w.player->debugger.get());
  if (!tool) std::abort();
  bool served = false;
  w.debugger->serve = [&] {
    served = true;
    // What the tool is told of first: the frame, the probe's members and the Dictionary's.
    diag::DataRecorder named;
    std::vector<uint64_t> ids;
    if (!w.debugger->getFrame(named, 0)) std::abort();
    collectIds(diag::MessageReader(std::span<const uint8_t>(named.data() + 8, size_t(named.length()) - 8)),
               ids);
    for (size_t i = 0, n = ids.size(); i < n; i++) {
      diag::DataRecorder members;
      w.debugger->getVariable(members, ids[i], "", diag::PlayerVmDebugger::kListMembers);
      collectIds(diag::MessageReader(std::span<const uint8_t>(members.data(), size_t(members.length()))),
                 ids);
    }
    for (size_t at = 0; at + 2 <= size;) {
      const uint8_t choice = data[at];
      const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
      std::vector<uint8_t> payload(data + at + 2, data + at + 2 + length);
      at += 2 + length;
      if ((choice & 0x80) && !ids.empty()) {
        const uint64_t id = ids[(choice >> 4 & 7) % ids.size()];
        // Watches with a narrow id take it as a u16; every other command as a u64.
        for (size_t i = 0; i < 8 && i < payload.size(); i++) payload[i] = uint8_t(id >> (8 * i));
      }
      diag::DataRecorder message;
      message.appendU32(static_cast<uint32_t>(kCommands[(choice & 0x7F) % std::size(kCommands)]));
      message.appendBytes(payload.data(), payload.size());
      tool->handleCommand(std::span<const uint8_t>(message.data(), size_t(message.length())));
    }
  };
  w.player->enter([&] {
    coreplayer::PlayerAvmCore* core = w.core;
    korvex::Toplevel* toplevel = core->toplevel();
    coreplayer::ScriptPlayer* movie = w.player->rootMovie();
    auto* context =
        coreplayer::PlayerCodeContext::create(w.player->gc, core->domainEnvOfMovie(movie), movie, movie);
    korvex::MethodFrame code(core, static_cast<korvex::CodeContext*>(context));
    Atom made = 0;
    if (tarro::fuzzing::outcome(core, toplevel, [&] {
          Atom argv[1] = {w.probeClass->toAtom()};
          made = w.probeClass->construct(0, argv);
        }) != 0)
      std::abort();
    w.keep[2] = reinterpret_cast<void*>(korvex::atomPointer(made));
    // Whatever the tool's commands run, nothing reaches the script that stopped.
    const korvex::Multiname stop(core->findPublicNamespace(), core->internStringLatin1("stop"));
    if (tarro::fuzzing::outcome(core, toplevel, [&] {
          Atom argv[2] = {w.probeClass->toAtom(), made};
          toplevel->callProperty(w.probeClass->toAtom(), stop, 1, argv);
        }) != 0)
      std::abort();
    w.keep[2] = nullptr;
  });
  if (!served || w.debugger->inStop()) std::abort();
  w.debugger->serve = nullptr;
  return 0;
}
