// SettingsManager: the player's store of user settings (microphone gain, default devices, storage limits and
// permissions, trusted paths, the debugger connection, the OpenGL ES 2 switch). Values live per domain in a
// tree of first-engine objects held by a collector root: one object per domain key ("*" for the settings of
// no domain) holding named values. The store lives in memory for the life of the player (or until the
// player is cleared); it reads and writes no file. A domain's platform settings provider answers first.
//
// Player thread only, inside the player's collector guard.
#pragma once

#include <cstdint>
#include <string>

#include "legacy/object/script_atom.h"
#include "player/core/player/player_parts.h"
#include "player/core/util/vexil_string16.h"

namespace coreplayer {

class CorePlayer;
class ScriptObject;
class SettingsTree;
class UrlSecurityContext;

// What a security domain's platform settings provider keeps; a false answer leaves the read or write to
// the player's own tree.
class SettingsProvider {
 public:
  virtual ~SettingsProvider() = default;
  virtual bool readSetting(const char* name, ScriptAtom* out) { return false; }
  virtual bool writeSetting(const char* name, ScriptAtom value) { return false; }
};

// The key of a domain's entry: "*" without a context, "local" for local content, else the host of the
// context's URL (its superdomain unless the context uses exact domains).
std::string settingsDomainKey(const UrlSecurityContext* context);

class SettingsManager : public PlayerPart {
 public:
  // `debugging` is the player configuration's debugging switch: only then are the debugger keys installed.
  SettingsManager(CorePlayer* player, bool debugging);
  ~SettingsManager() override;

  // The stored value of a domain's entry (null: the global entry); undefined when absent.
  ScriptAtom getValue(const UrlSecurityContext* domain, const char* name);
  // Stores the value; without force only when the name is absent.
  void setValue(const UrlSecurityContext* domain, const char* name, ScriptAtom value, bool force);
  // Installs the defaults of every key that is missing, in table order.
  void installDefaults();

  // Typed operations on the global entry: the getters install the defaults first, the setters overwrite.
  // Missing keys convert by the first engine's rules (0, false, the empty string).
  VexilString16 getString16(const char* name);
  int32_t getInt(const char* name);
  bool getBool(const char* name);
  void setAtom(const char* name, ScriptAtom value);
  void setNumber(const char* name, double value);
  void setInt(const char* name, int32_t value);
  void setBool(const char* name, bool value);
  // A text setting, from UTF-8 (null: empty).
  void setString(const char* name, const char* utf8);

  // Drops the tree (clearing the player does); the next use starts a new one.
  void releaseTree();
  bool hasTree() const { return tree_ != nullptr; }

  // The player's use of "allowThirdPartyLSOAccess" when the configuration is silent.
  bool allowThirdPartyLSOAccess() { return getBool("allowThirdPartyLSOAccess"); }
  // The notices after a security-domain update, on each idle tick and on a view resize: nothing here.
  void poll() {}

  // The constant answers of this build.
  // Stage children kept for a settings dialog (the container natives' index checks subtract them).
  int32_t reservedStageChildren() const { return 0; }
  // A settings dialog is showing (the input dispatch asks).
  bool settingsDialogShowing() const { return false; }
  // The local shared-object limit of a domain: -2 means none, so every size is allowed.
  int32_t storageLimit(const UrlSecurityContext* domain) const { return -2; }
  // The security code's domain permission decisions (it compares the answer with 2 and 3).
  int32_t domainPermission(const UrlSecurityContext* domain) const { return 0; }
  // The peer-to-peer stream code's permission query: a non-zero answer makes it throw 2154.
  int32_t peerToPeerRefusal() const { return 0; }
  // The camera and microphone code's device query, whose inverse it uses as "access granted". There is no
  // dialog of our own to grant access: the platform's own permission decides (see
  // CorePlayer::platformDeviceAccess), so this answers 1 (refused) unless the platform granted it.
  int32_t deviceAccessRefused(int32_t device) const;

 private:
  ScriptObject* rootObject();
  ScriptObject* domainEntry(const UrlSecurityContext* domain, bool create);

  CorePlayer* player_;
  bool debugging_;
  SettingsTree* tree_ = nullptr;  // owned (a collector root in the fixed allocator)
};

}  // namespace coreplayer
