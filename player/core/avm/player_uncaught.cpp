// Error codes to message text, player errors with formatted arguments, the report of script exceptions
// that no script caught, and script trace output.
#include <string>

#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_messages.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "vm/core/call_stack.h"
#include "vm/core/class_closure.h"
#include "vm/core/error_messages.h"
#include "vm/core/exceptions.h"
#include "vm/lib/vm_string.h"
#include "vm/lib/worker_isolate.h"

namespace coreplayer {

namespace {

std::string utf8Of(korvex::String* s) {
  if (!s) return std::string();
  korvex::StringUtf8Buffer b(s);
  return std::string(b.c_str(), size_t(b.length()));
}

}  // namespace

korvex::String* PlayerAvmCore::getErrorMessage(int32_t code) {
  if (debugger()) {
    if (const char* text = findPlayerMessage(code, languageIndex())) {
      std::string m = "Error #" + std::to_string(code) + ": " + text;
      return newStringUTF8(reinterpret_cast<const uint8_t*>(m.data()), int32_t(m.size()));
    }
  }
  return AvmCore::getErrorMessage(code);
}

int32_t PlayerAvmCore::languageIndex() {
  // One message language ("en"); every platform language reads its row.
  if (languageIndex_ < 0) languageIndex_ = 0;
  return languageIndex_;
}

korvex::String* PlayerAvmCore::formatErrorMessageWithArgs(int32_t code,
                                                          std::initializer_list<korvex::String*> args) {
  korvex::String* m = getErrorMessage(code);
  if (!m) return emptyString();
  if (!debugger()) return m;
  std::string texts[8];
  const char* arguments[8] = {};
  int32_t i = 0;
  for (korvex::String* a : args) {
    if (i == 8) break;
    if (a) {
      texts[i] = utf8Of(a);
      arguments[i] = texts[i].c_str();
    }
    i++;
  }
  std::string out = substituteMessageArguments(utf8Of(m), arguments);
  return newStringUTF8(reinterpret_cast<const uint8_t*>(out.data()), int32_t(out.size()));
}

void PlayerAvmCore::throwErrorWithArgs(korvex::ClassClosure* errorClass, int32_t code,
                                       std::initializer_list<korvex::String*> args) {
  korvex::String* message = formatErrorMessageWithArgs(code, args);
  if (!errorClass) {
    // No error class to construct (a platform library without it): the VM's plain error of the code.
    throwException(korvex::Exception::create(this, createErrorObject(korvex::kErrorClass, message, code)));
  }
  korvex::Atom argv[3] = {errorClass->toAtom(), message->toAtom(), intToAtom(code)};
  throwAtom(errorClass->construct(2, argv));
}

void PlayerAvmCore::reportUncaughtExceptionFrom(korvex::Exception* e, korvex::ScriptObject* dispatcher) {
  // The dispatcher's own toplevel: a movie of another security domain has one of its own.
  korvex::Toplevel* toplevel = dispatcher ? dispatcher->toplevel() : toplevel_;
  if (dispatcher) {
    // The error belongs to the dispatcher's movie: a movie a Loader loaded shares its context with the
    // Loader's movie, so the context alone cannot name it.
    QZgc::GCObject* context = hooks_->securityContextOfObject(dispatcher);
    ScriptPlayer* movie = hooks_->movieOfObject(dispatcher);
    if (!movie && context) movie = hooks_->movieOfSecurityContext(context);
    if (context && movie) {
      reportUncaughtException(e, context, toplevel, movie);
      return;
    }
  }
  ScriptPlayer* movie = nullptr;
  PlayerCodeContext* context = currentCodeContext(this);
  if (context) movie = context->movie();
  reportUncaughtException(e, context ? context->securityContext() : nullptr, toplevel, movie);
}

void PlayerAvmCore::reportUncaughtExceptionInContext(korvex::Exception* e, QZgc::GCObject* securityContext,
                                                     korvex::Toplevel* toplevel) {
  ScriptPlayer* movie = securityContext ? hooks_->movieOfSecurityContext(securityContext) : nullptr;
  reportUncaughtException(e, securityContext, toplevel, movie);
}

void PlayerAvmCore::reportUncaughtExceptionForNode(korvex::Exception* e, QZgc::GCObject* securityContext,
                                                   korvex::Toplevel* toplevel, ScriptPlayer* movie) {
  if (!movie && securityContext) movie = hooks_->movieOfSecurityContext(securityContext);
  reportUncaughtException(e, securityContext, toplevel, movie);
}

void PlayerAvmCore::reportUncaughtException(korvex::Exception* e, QZgc::GCObject* securityContext,
                                            korvex::Toplevel* toplevel, ScriptPlayer* movie) {
  if (!e || uncaughtNesting_ > 0 || !e->isCatchableByScript()) return;
  struct Nesting {
    int32_t& n;
    explicit Nesting(int32_t& count) : n(count) { n++; }
    ~Nesting() { n--; }
  } nesting(uncaughtNesting_);
  korvex::Atom value = e->value();
  PlayerToplevel* player = toplevel_;
  auto isInstance = [&](korvex::ClassClosure* c) { return c && korvex::isObject(value) && c->isType(value); };

  if (fatalTimeoutRaised_ && player && isInstance(player->platformClass(kScriptTimeoutErrorClass))) return;
  if (toplevel && securityContext && uncaughtErrorListeners_ > 0 &&
      hooks_->dispatchUncaughtError(toplevel, movie, securityContext, value))
    return;
  if (player && isInstance(player->builtinClass(korvex::kVerifyErrorClassIndex))) {
    verifyErrorSeen_ = true;
    if (!applicationFirstStartup_) player_->requestQuit(true);
  }

  // Printing may itself throw (a toString that fails): that is dropped.
  std::string text;
  {
    korvex::ExceptionFrame frame(this, korvex::ExceptionFrame::kIgnore);
    try {
      bool reported = debugger() && (e->flags() & korvex::Exception::kDebuggerNotified);
      text = utf8Of(atomToString(value)) + "\n";
      if (debugger() && e->stackTrace()) text += utf8Of(e->stackTrace()->format(this)) + "\n";
      if (!reported) console().write(text.data(), text.size());
      frame.endTry();
    } catch (const korvex::ScriptThrow&) {
      frame.beginCatch();
      return;
    }
  }
  if (showsScriptErrors()) hooks_->showScriptError(text);
}

void PlayerAvmCore::trace(korvex::String* text) {
  std::string line = utf8Of(text);
  console().write(line.data(), line.size()).write("\n");
  if (player_ && player_->debugger) player_->debugger->reportTrace(line.c_str());
  if (showsScriptErrors()) hooks_->showScriptError(line);
}

void PlayerAvmCore::traceToDebugger(korvex::String* text) {
  if (player_ && player_->debugger && player_->debugger->isActive())
    player_->debugger->reportTrace(utf8Of(text).c_str());
}

bool PlayerAvmCore::showsScriptErrors() {
  if (!debugger()) return false;
  if (korvex::WorkerIsolate* isolate = workerIsolate(); isolate && !isolate->isPrimordial()) return false;
  return !(player_ && player_->globals &&
           player_->globals->host().settings().suppressDebuggerExceptionDialogs);
}

}  // namespace coreplayer
