// The commands that a movie's scripts answer for the profiling peer, and the telemetry values of a request
// turned into script values.
//
// ScriptCommands is the player's script command table: the handler functions in a collected atom table
// (counted references, so that the zero-count reaper spares them) under a collector root, and the security
// context of the code that registered each, under a root of its own. A request
// for one of its names calls the handler with the converted params (under the handler's code context and
// an exception frame) and replies with the converted result, or with the error the handler threw: an Error
// gives its errorID and message (the message cut to 64 KiB of UTF-8), anything else -1 "Unknown error".
// A failure while converting the result is answered the same way; nothing leaves the command loop.
//
// tlmToScript converts one telemetry value. One identity table serves a whole conversion, so a value met
// twice gives the same script object and cycles end; nesting deeper than the wire's own limit gives
// undefined. The params come from an unauthenticated peer: every script exception raised while building
// the values (a constructor, a property store, a class lookup) is absorbed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "diag/telemetry/player/player_telemetry.h"
#include "diag/telemetry/tlm_value.h"
#include "vm/core/atom.h"
#include "vm/gc/gc_root.h"

namespace korvex {
class AvmCore;
class HeapHashtable;
class ScriptObject;
class Toplevel;
}  // namespace korvex

namespace diag {

// From a telemetry value already converted to its script value, for one conversion.
class TlmScriptIdentity {
 public:
  explicit TlmScriptIdentity(korvex::Toplevel* toplevel);
  ~TlmScriptIdentity();
  TlmScriptIdentity(const TlmScriptIdentity&) = delete;
  TlmScriptIdentity& operator=(const TlmScriptIdentity&) = delete;

  // The script value made for `value`, or kEmptyAtom.
  korvex::Atom find(const TlmCounted* value) const;
  void enter(const TlmCounted* value, korvex::Atom converted);

 private:
  std::unordered_map<const TlmCounted*, int32_t> serials_;
  void* rooted_[1] = {};
  QZgc::GCRoot root_;
};

// `table` null converts with a table of this call only.
korvex::Atom tlmToScript(const TlmValue& value, korvex::Toplevel* toplevel, TlmScriptIdentity* table);

class ScriptCommands final : public ScriptCommandTable {
 public:
  static constexpr uint32_t kMaxErrorMessageBytes = 64 * 1024;

  explicit ScriptCommands(PlayerTelemetry* telemetry) : telemetry_(telemetry) {}
  ScriptCommands(const ScriptCommands&) = delete;
  ScriptCommands& operator=(const ScriptCommands&) = delete;
  // Unregisters every name from the session.
  ~ScriptCommands() override;
  // The player's table, made on first use (null without a PlayerTelemetry).
  static ScriptCommands* of(PlayerTelemetry* telemetry, bool create);

  bool has(const std::string& name) const { return entries_.count(name) != 0; }
  // Enters the handler with the registering code's security context and registers the name with the
  // session.
  void add(const std::string& name, korvex::ScriptObject* handler, QZgc::GCObject* securityContext);
  // The registering code's security context, or null when the name has no handler.
  QZgc::GCObject* securityContextOf(const std::string& name) const;
  void remove(const std::string& name);
  bool dispatch(TelemetryRequestEnvelope& envelope) override;

 private:
  // The registering code's security context of one name.
  struct Entry {
    explicit Entry(QZgc::GC* gc) : root(gc, slots, sizeof slots) {}
    void* slots[1] = {};
    QZgc::GCRoot root;
  };
  korvex::Atom nameAtom(const std::string& name) const;

  PlayerTelemetry* telemetry_;
  std::map<std::string, std::unique_ptr<Entry>> entries_;
  // The handler functions by interned name, made with the first handler's collector.
  korvex::AvmCore* core_ = nullptr;
  void* functions_[1] = {};
  std::unique_ptr<QZgc::GCRoot> functionsRoot_;
};

}  // namespace diag
