// The game-center extension's entry points (found by name in the program's table of linked extension
// entry points), its two context types with their function tables, and the conversion of parked results
// into script events (getEventData).
#pragma once

#include <cstdint>

#include "platform/host/gamecenter/objects.h"
#include "platform/services/extensions/vre.h"

extern "C" {
void gameCenterExtInitializer(void** extensionDataToSet, VREContextInitializer* contextInitializerToSet,
                              VREContextFinalizer* contextFinalizerToSet);
void gameCenterExtFinalizer(void* extensionData);
}

namespace gamecenter {

inline constexpr const char* kExtensionId = "com.quarnel.nex.gameCenter";
inline constexpr const char* kControllerType = "gameCenterController";
inline constexpr const char* kAchievementType = "gameCenterAchievement";
inline constexpr uint32_t kControllerFunctionCount = 26;
inline constexpr uint32_t kAchievementFunctionCount = 3;

void ContextInitializer(void* extensionData, const uint8_t* contextType, VREContext ctx,
                        uint32_t* functionCountToSet, const VREFunctionEntry** functionsToSet);
void ContextFinalizer(VREContext ctx);

// The function tables (achievement first, then controller), for tests and the fuzz target.
const VREFunctionEntry* controllerFunctions();
const VREFunctionEntry* achievementFunctions();

// The extension function of both tables: the event of the code, built from the payload parked for
// (context, code, level), or null.
VREObject getEventData(VREContext ctx, void* functionData, uint32_t argc, VREObject argv[]);

// Whether an image's pixels can be converted (a bitmap of 32-bit pixels with rows x bytes per row of data
// for its size), and the copy into an acquired bitmap: each word with its bytes 0 and 2 exchanged, row by
// row through both strides.
bool imageConvertible(const host::gamecenter::Image& source);
void copyImagePixels(const host::gamecenter::Image& source, const VREBitmapData2& destination);

}  // namespace gamecenter
