// The first engine's LocalConnection class: one dispatcher over its method numbers (6 construction, 0
// connect, 1 send, 2 close, 3 domain, 4 and 5 the isPerUser getter and setter). A constructed object is of
// kind 46 and carries a native record that chooses which of the player's two managers (the global and the
// per-user scope) serves it. The class has no number in the native class table: whoever defines the class
// for content makes its constructor with defineNativeClass(legacyLocalConnectionNative, 6) and its methods
// with defineNativeFunction and their numbers. Every refusal is a false result or none; nothing is thrown.
#pragma once

#include <cstdint>

#include "legacy/object/script_object.h"

namespace coreplayer {

inline constexpr uint8_t kObjectLocalConnection = 46;

enum LegacyLocalConnectionMethod : int32_t {
  kLocalConnectionConnect = 0,
  kLocalConnectionSend = 1,
  kLocalConnectionClose = 2,
  kLocalConnectionDomain = 3,
  kLocalConnectionGetPerUser = 4,
  kLocalConnectionSetPerUser = 5,
  kLocalConnectionConstruct = 6,
};

class CorePlayer;

void legacyLocalConnectionNative(NativeCallInfo& call);
// The player's objects lose their records (its local connections end); their release does nothing more.
void forgetLegacyLocalConnections(CorePlayer* player);

}  // namespace coreplayer
