// The external interface of the player: the registry of the callbacks that movies offer their host by name
// (one per player, shared by both script engines), the legacy engine's record of such a callback, and the
// text helpers that content uses to build and read the host's XML messages. This platform's host has no
// script engine, so nothing ever reaches `invoke` from outside; the registry's rules hold all the same.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "legacy/object/atom_store.h"
#include "player/core/player/player_parts.h"
#include "vm/gc/gc_root.h"

namespace QZgc {
class GCObject;
}

namespace coreplayer {

class CorePlayer;
class ScriptObject;
class ScriptPlayer;
struct ScriptPlayerHandle;

// One registered callback: its name, the security context of the movie that registered it and what the
// host's call runs. Records of both engines share this base; the registry owns them.
class ExternalCallback {
 public:
  ExternalCallback(std::string name, QZgc::GCObject* securityContext)
      : name_(std::move(name)), securityContext_(securityContext) {}
  virtual ~ExternalCallback() = default;
  // The host's call with its request text; the answer text.
  virtual std::string invoke(const std::string& request) = 0;
  virtual bool isNewScriptRecord() const { return false; }
  // The registering movie, for records that go when it unloads; null for others.
  virtual ScriptPlayer* registeringMovie() const { return nullptr; }
  // A record of the newer engine that its own side marked to go with the next unload.
  virtual bool markedForRemoval() const { return false; }

  const std::string& name() const { return name_; }
  QZgc::GCObject* securityContext() const { return securityContext_; }

 private:
  friend class ExternalInterfaceRegistry;
  friend const ExternalCallback* externalCallbackNext(const ExternalCallback* record);
  std::string name_;
  QZgc::GCObject* securityContext_;
  ExternalCallback* next_ = nullptr;
};

// A legacy movie's callback: the closure, kept reachable by the record as a root and counted, called as a
// function with the request as its one argument.
class LegacyExternalCallback final : public ExternalCallback, public QZgc::GCRoot {
 public:
  LegacyExternalCallback(CorePlayer* player, std::string name, QZgc::GCObject* securityContext,
                         ScriptObject* closure, ScriptPlayer* movie);
  ~LegacyExternalCallback() override;
  std::string invoke(const std::string& request) override;
  ScriptPlayer* registeringMovie() const override;

 private:
  CorePlayer* player_;
  ScriptObject* closure_;  // scanned: the record is its own root
  RCScriptAtom counted_;
  ScriptPlayerHandle* movie_ = nullptr;
};

class ExternalInterfaceRegistry : public ExternalCallbackRegistry {
 public:
  explicit ExternalInterfaceRegistry(CorePlayer* player) : player_(player) {}
  ~ExternalInterfaceRegistry() override { destroyAllCallbacks(); }

  // Takes the record. A name already held (compared byte for byte) is replaced when the new record's context
  // may access the holder's (the old record then heads the replaced list); when it may not, the new record
  // is destroyed, `heldBy` gets the holder's context and the answer is false. A new name heads the list.
  bool registerCallback(std::unique_ptr<ExternalCallback> record, QZgc::GCObject** heldBy = nullptr);
  // The active record of the name, null when none.
  ExternalCallback* find(std::string_view name) const;
  // A movie's unload: its legacy records go; with `dropMarkedNewRecords` (the content's compatibility bit)
  // the newer engine's records marked for removal go too, and the replaced list is emptied.
  void dropMovieCallbacks(ScriptPlayer* movie, bool dropMarkedNewRecords);
  void movieUnloaded(ScriptPlayer* movie) override { dropMovieCallbacks(movie, false); }
  // Every record of both lists (the player's teardown).
  void destroyAllCallbacks();

  // The host helper script has been sent.
  bool initialised = false;
  const ExternalCallback* activeHead() const { return active_; }
  const ExternalCallback* replacedHead() const { return replaced_; }

 private:
  CorePlayer* player_;
  ExternalCallback* active_ = nullptr;
  ExternalCallback* replaced_ = nullptr;
};

// The record linked after `record` in its list.
inline const ExternalCallback* externalCallbackNext(const ExternalCallback* record) {
  return record->next_;
}

// The player's registry, made on first use.
ExternalInterfaceRegistry& externalInterfaceRegistry(CorePlayer* player);

// The host's XML text: '"', '&', '\'', '<' and '>' as entities, and back (one step: any other '&' stays).
std::string escapeExternalXml(std::string_view text);
std::string unescapeExternalXml(std::string_view text);
// A text to stand between double quotes in a host script: backslash, double quote, line feed and carriage
// return as two-character escapes, the other control characters and U+2028/U+2029 as "\u" escapes.
std::string quoteForHostScript(std::string_view text);

}  // namespace coreplayer
