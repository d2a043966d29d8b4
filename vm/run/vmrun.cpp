// vmrun [--eager] [--verify-only] [--verbose=CATEGORIES] [--debug=ACTIONS] [--break=LINES]
//       [--content-version=N] file.abc
//
// Runs one bytecode block: a core with the builtin library and the test natives (print), the block wrapped
// in a record of its own without compiled methods, its entry script run once. An uncaught error prints
// "Error #N" (its errorID; another thrown value prints its text) and the exit status is 1. --verify-only
// verifies the block instead of running it; a VerifyError then prints "VERIFY FAILED: ..." and exits 1.
// --debug attaches a debugger that prints "stop FILE:LINE depth D" at each stop and answers the stops with
// ACTIONS in turn (comma separated: into, over, out, cont; "pause" first stops on the first line); --break
// sets breakpoints on the comma-separated LINES of every source file of the block (printing whether each
// could be set); each exception thrown is printed as "exception VALUE caught" or "... uncaught".
// --content-version gives the block's code the compatibility flags of that content version (without it, the
// newest version's).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "scripts/core/builtin_library.h"
#include "vm/core/avm_core.h"
#include "vm/core/call_stack.h"
#include "vm/core/class_closure.h"
#include "vm/core/code_context.h"
#include "vm/core/debugger.h"
#include "vm/core/domain.h"
#include "vm/core/domain_env.h"
#include "vm/core/error_object.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_env.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/vtable.h"
#include "vm/exec/abc_decoder.h"
#include "vm/exec/builtin_bootstrap.h"
#include "vm/exec/library_initializer.h"
#include "vm/gc/gc.h"
#include "vm/gc/gc_enter.h"
#include "vm/gc/gc_root.h"
#include "vm/gc/page_heap.h"
#include "vm/lib/vm_string.h"
#include "vmrun_natives/vmrun_natives_ids.h"
#include "vmrun_natives/vmrun_natives_natives.h"

namespace {

class RunnerCore : public korvex::AvmCore {
 public:
  using AvmCore::AvmCore;
  // The builtin library's names are versioned for the library API: programs run at that version.
  int32_t defaultApiVersion() override { return korvex::kDefaultLibraryApiVersion; }
  void interrupt() override {}
  void stackOverflow() override {}
};

std::string utf8(korvex::String* s) {
  if (!s) return "null";
  korvex::StringUtf8Buffer b(s);
  return std::string(b.c_str(), size_t(b.length()));
}

// A scripted front end: each stop is printed and answered by the next action.
class ScriptedDebugger : public korvex::Debugger {
 public:
  ScriptedDebugger(korvex::AvmCore* core, const std::string& actions) : Debugger(core, 0) {
    size_t start = 0;
    while (start <= actions.size()) {
      size_t comma = actions.find(',', start);
      if (comma == std::string::npos) comma = actions.size();
      actions_.push_back(actions.substr(start, comma - start));
      start = comma + 1;
    }
    if (!actions_.empty() && actions_.front() == "pause") {
      pause_ = true;
      actions_.erase(actions_.begin());
    }
  }

 protected:
  void enterDebugger() override {
    korvex::CallStackNode* node = core()->callStack;
    std::string file = "???";
    if (node->file()) {
      korvex::StringUtf8Buffer b(node->file());
      file.assign(b.c_str(), size_t(b.length()));
    }
    std::printf("stop %s:%d depth %d\n", file.c_str(), node->line(), node->depth());
    std::fflush(stdout);
    std::string action = next_ < actions_.size() ? actions_[next_++] : "cont";
    if (action == "into") stepInto();
    if (action == "over") stepOver();
    if (action == "out") stepOut();
  }
  bool pauseRequested() override {
    bool p = pause_;
    pause_ = false;
    return p;
  }
  // Each exception offered is printed with whether a handler will catch it.
  bool reportException(korvex::Exception* e, bool willBeCaught) override {
    std::printf("exception %s %s\n", utf8(core()->atomToString(e->value())).c_str(),
                willBeCaught ? "caught" : "uncaught");
    std::fflush(stdout);
    return true;
  }

 private:
  std::vector<std::string> actions_;
  size_t next_ = 0;
  bool pause_ = false;
};

struct Options {
  const char* debug = nullptr;
  std::vector<int32_t> breakLines;
  bool eager = false;
  bool verifyOnly = false;
  const char* verbose = nullptr;
  const char* file = nullptr;
  int32_t contentVersion = -1;  // -1: no code context of its own
};

int usage() {
  std::fprintf(
      stderr,
      "usage: vmrun [--eager] [--verify-only] [--verbose=CATEGORIES] [--debug=ACTIONS] [--break=LINES] "
      "[--content-version=N] file.abc\n");
  return 2;
}

// What an uncaught value prints: "Error #N" for an Error, else the value's text.
std::string describeUncaught(korvex::AvmCore* core, korvex::Toplevel* toplevel, korvex::Atom value) {
  if (korvex::isObject(value)) {
    auto* object = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(value));
    korvex::ClassClosure* error =
        toplevel->builtinClasses() ? toplevel->builtinClass(korvex::kErrorClassNumber) : nullptr;
    if (error && error->isType(value)) {
      korvex::Atom id = toplevel->getPublicProperty(object, core->internStringLatin1("errorID"));
      return "Error #" + std::to_string(korvex::AvmCore::toInt32(id));
    }
  }
  return utf8(core->atomToString(value));
}

// The entry script: its global object made and the initialiser run once.
void runEntry(korvex::MethodEnv* entry, korvex::Toplevel* toplevel) {
  korvex::VTable* vtable = entry->vtable();
  if (!vtable->isResolved()) vtable->resolveSignatures(entry->scope());
  korvex::ClassClosure* objectClass = toplevel->objectClass();
  korvex::ScriptObject* global =
      korvex::ScriptObject::create(vtable, objectClass ? objectClass->prototypePtr() : nullptr);
  entry->setExtraObject(global);
  korvex::Atom argv[1] = {global->toAtom()};
  entry->coerceEnter(0, argv);
}

int run(const Options& options, const std::vector<uint8_t>& block) {
  QZgc::initEntryLock();
  QZgc::HeapConfig heapConfig;
  QZgc::GCHeap::create(heapConfig);
  int status = 0;
  {
    QZgc::CollectorConfig collectorConfig;
    QZgc::GC gc(QZgc::GCHeap::instance(), collectorConfig);
    QZgc::GCEnterGuard guard(&gc);
    RunnerCore core(&gc, 0);
    core.setStackLimit(korvex::AvmCore::threadStackLimit(64 * 1024));
    std::unique_ptr<ScriptedDebugger> debugger;
    if (options.debug) {
      debugger = std::make_unique<ScriptedDebugger>(&core, options.debug);
      core.setDebugger(debugger.get());
    }
    korvex::ExecutionOptions& opts = core.options();
    opts.eagerVerify = options.eager;
    opts.verifyOnly = options.verifyOnly;
    // Verifying only means verifying every method of the block when its scripts are prepared.
    if (options.verifyOnly) opts.eagerVerify = 1;
    if (options.verbose) {
      const char* bad = nullptr;
      size_t badLength = 0;
      opts.verboseFlags = korvex::AvmCore::parseVerboseFlags(options.verbose, &bad, &badLength);
      if (bad && badLength) {
        std::fprintf(stderr, "vmrun: unknown verbose category %.*s\n", int(badLength), bad);
        return 2;
      }
    }

    // The test record: the file's block and no compiled methods.
    // Static: the parsed pool leaves the record's list when the collector destroys it at the end.
    static korvex::CompiledLibraryRecord record{};
    record.block = block.data();
    record.blockLength = block.size();

    korvex::Toplevel* toplevel = nullptr;
    void* held[4] = {};
    QZgc::GCRoot root(&gc, held, sizeof held);
    korvex::ExceptionFrame frame(&core, korvex::ExceptionFrame::kReportUncaught);
    try {
      core.setupBuiltins(scripts_core::builtinLibrary(), 0);
      toplevel = core.initToplevel(nullptr);
      held[0] = toplevel;
      korvex::DomainEnv* builtinEnv = korvex::builtinDomainEnv(toplevel);
      korvex::Domain* domain = korvex::Domain::create(&core, core.builtinDomain());
      korvex::DomainEnv* domainEnv = korvex::DomainEnv::create(&core, domain, builtinEnv);
      domainEnv->setToplevel(toplevel);
      held[1] = domainEnv;

      korvex::LibraryInitializer natives(&core, nullptr, &vmrun_natives::record,
                                         vmrun_natives_ids::kMethodCount, vmrun_natives_ids::kClassCount);
      natives.bindClassTable(vmrun_natives::classManifest);
      natives.bindMethodTable(vmrun_natives::nativeMethods);
      korvex::ScriptBuffer* nativesBlock =
          korvex::ScriptBuffer::create(&gc, vmrun_natives::abcData, vmrun_natives::kAbcLength);
      korvex::prepareScriptBlock(&core, nativesBlock, toplevel, domainEnv, nullptr, core.defaultApiVersion(),
                                 &natives);

      korvex::LibraryInitializer init(&core, nullptr, &record, 0, 0);
      korvex::ScriptBuffer* buffer = korvex::ScriptBuffer::create(&gc, block.data(), block.size());
      korvex::CodeContext* context =
          options.contentVersion < 0 ? nullptr
                                     : korvex::CodeContext::create(
                                           &gc, korvex::CompatibilityFlags(uint32_t(options.contentVersion)));
      held[3] = context;
      korvex::MethodEnv* entry = korvex::prepareScriptBlock(&core, buffer, toplevel, domainEnv, context,
                                                            core.defaultApiVersion(), &init);
      held[2] = entry;
      korvex::AbcInfo* info =
          debugger && debugger->abcCount() > 0 ? debugger->abcAt(debugger->abcCount() - 1) : nullptr;
      for (int32_t line : options.breakLines) {
        for (int32_t i = 0; info && i < info->sourceFileCount(); i++) {
          bool set = debugger->setBreakpoint(info->sourceFileAt(i), line);
          std::printf("breakpoint %s:%d %s\n", info->sourceFileAt(i)->name().c_str(), line,
                      set ? "set" : "refused");
        }
      }
      if (!options.verifyOnly) runEntry(entry, toplevel);
      frame.endTry();
    } catch (const korvex::ScriptThrow& thrown) {
      frame.beginCatch();
      std::string text = toplevel ? describeUncaught(&core, toplevel, thrown.exception->value())
                                  : utf8(core.atomToString(thrown.exception->value()));
      std::printf("%s\n", text.c_str());
      std::fflush(stdout);
      status = 1;
    }
    core.setDebugger(nullptr);
  }
  QZgc::GCHeap::destroy();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    if (std::strcmp(a, "--eager") == 0) {
      options.eager = true;
    } else if (std::strcmp(a, "--verify-only") == 0) {
      options.verifyOnly = true;
    } else if (std::strncmp(a, "--debug=", 8) == 0) {
      options.debug = a + 8;
    } else if (std::strncmp(a, "--break=", 8) == 0) {
      for (const char* p = a + 8; *p;) {
        options.breakLines.push_back(int32_t(std::strtol(p, const_cast<char**>(&p), 10)));
        if (*p != ',') break;
        p++;
      }
    } else if (std::strncmp(a, "--content-version=", 18) == 0) {
      options.contentVersion = int32_t(std::strtol(a + 18, nullptr, 10));
      if (options.contentVersion < 0) return usage();
    } else if (std::strncmp(a, "--verbose=", 10) == 0) {
      options.verbose = a + 10;
    } else if (a[0] == '-' || options.file) {
      return usage();
    } else {
      options.file = a;
    }
  }
  if (!options.file) return usage();
  std::ifstream in(options.file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "vmrun: cannot read %s\n", options.file);
    return 2;
  }
  std::vector<uint8_t> block((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return run(options, block);
}
