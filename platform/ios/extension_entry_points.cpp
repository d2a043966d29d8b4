// The application's table of linked extension entry points: the game-center extension's initialiser and
// finaliser, found by the names its descriptor gives.
#include "extensions/gamecenter/native/extension.h"
#include "platform/services/extensions/extension.h"

namespace coreplayer {

extern const StaticExtensionSymbol StaticExtensionSymbolTable[] = {
    {"gameCenterExtInitializer", reinterpret_cast<void (*)()>(&gameCenterExtInitializer)},
    {"gameCenterExtFinalizer", reinterpret_cast<void (*)()>(&gameCenterExtFinalizer)},
    {nullptr, nullptr},
};

}  // namespace coreplayer
