// What the shell's extension test program links in place of the game: the probe extension (its
// initialiser gives every context one function, "postFromThread", which posts a status event from a
// std::thread and waits for it), the program's table of extension entry points naming it, and the compiled
// library list holding the probe movies' blocks (the extension tests', the key order tests', the text lines
// tests', the NetConnection tests', the NetStream tests', the file-reference, legacy loader, microphone,
// socket, platform classes, sensors, debugger and telemetry tests', the SQL store movie and the NetGroup
// movie), which the test movies name by their stubs.
#include <iterator>
#include <thread>

#include "camera_movie/camera_movie_natives.h"
#include "debugger_movie/debugger_movie_natives.h"
#include "extprobe_movie/extprobe_movie_natives.h"
#include "filereference_movie/filereference_movie_natives.h"
#include "game/compiled_libraries.h"
#include "keyorder_movie/keyorder_movie_natives.h"
#include "legacyloader_movie/legacyloader_movie_natives.h"
#include "microphone_movie/microphone_movie_natives.h"
#include "netconnection_movie/netconnection_movie_natives.h"
#include "netgroup_movie/netgroup_movie_natives.h"
#include "netstream_movie/netstream_movie_natives.h"
#include "platform/services/extensions/extension.h"
#include "platform/services/extensions/vre.h"
#include "platformclasses_movie/platformclasses_movie_natives.h"
#include "sensors_movie/sensors_movie_natives.h"
#include "socket_movie/socket_movie_natives.h"
#include "sqlstore_movie/sqlstore_movie_natives.h"
#include "telemetry_movie/telemetry_movie_natives.h"
#include "textlines_movie/textlines_movie_natives.h"
#include "vm/exec/abc_decoder.h"
#include "vm/exec/compiled_library_record.h"

namespace {

VREObject postFromThread(VREContext ctx, void*, uint32_t, VREObject[]) {
  VREResult result = VRE_OK;
  std::thread poster([&] {
    result = VREDispatchStatusEventAsync(ctx, reinterpret_cast<const uint8_t*>("Probe.Thread"),
                                         reinterpret_cast<const uint8_t*>("status"));
  });
  poster.join();
  VREObject answer = 0;
  VRENewObjectFromInt32(result, &answer);
  return answer;
}

const VREFunctionEntry kFunctions[] = {
    {reinterpret_cast<const uint8_t*>("postFromThread"), nullptr, &postFromThread},
};

void contextInitializer(void*, const uint8_t*, VREContext, uint32_t* count,
                        const VREFunctionEntry** functions) {
  *count = 1;
  *functions = kFunctions;
}

void contextFinalizer(VREContext) {}

void probeShellInit(void** extensionData, VREContextInitializer* initializer,
                    VREContextFinalizer* finalizer) {
  *extensionData = nullptr;
  *initializer = &contextInitializer;
  *finalizer = &contextFinalizer;
}

}  // namespace

namespace coreplayer {

extern const StaticExtensionSymbol StaticExtensionSymbolTable[] = {
    {"probeShellInit", reinterpret_cast<void (*)()>(&probeShellInit)},
    {nullptr, nullptr},
};

}  // namespace coreplayer

namespace game {

namespace {
korvex::CompiledLibraryRecord* const kRecords[] = {
    &extprobe_movie::record,      &keyorder_movie::record,        &textlines_movie::record,
    &netconnection_movie::record, &netstream_movie::record,       &sqlstore_movie::record,
    &filereference_movie::record, &legacyloader_movie::record,    &microphone_movie::record,
    &socket_movie::record,        &platformclasses_movie::record, &camera_movie::record,
    &sensors_movie::record,       &netgroup_movie::record,        &debugger_movie::record,
    &telemetry_movie::record};
}

korvex::CompiledLibraryRecord* const* compiledLibraries() {
  return kRecords;
}
uint64_t compiledLibraryCount() {
  return std::size(kRecords);
}
void installCompiledLibraryList() {
  korvex::setCompiledLibraryList(kRecords, std::size(kRecords));
}

}  // namespace game
