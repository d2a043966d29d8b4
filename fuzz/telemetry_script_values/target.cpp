// Fuzzes the way from a peer's bytes to a script command's arguments: the bytes arrive at an active
// telemetry session (over a transport that sends nothing anywhere), whose command loop decodes the requests
// within the decoder's caps; every request's params are converted to script values on a booted platform
// core. Nothing may crash, recurse without bound or leave the core's exception frames unbalanced.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "bench/diag/null_transport.h"
#include "diag/telemetry/natives/script_commands.h"
#include "diag/telemetry/telemetry_session.h"
#include "diag/telemetry/tlm_array.h"
#include "platform/host/clock.h"
#include "player/core/avm/player_toplevel.h"
#include "tests/player/test_player.h"
#include "tests/support/platform_movie.h"
#include "vm/core/exceptions.h"

namespace {

// A transport that sends nothing and hands the session's listener to the test.
class ListenedTransport : public tarro::bench::NullTransport {
 public:
  void setListener(diag::TelemetryTransportListener* l) override { listener = l; }
  diag::TelemetryTransportListener* listener = nullptr;
};

// Takes every request it is registered for and converts its params.
struct Converter : diag::TelemetryCommandHandler {
  bool handle(diag::TelemetryRequestEnvelope& envelope) override {
    diag::TlmArray* params = envelope.request->params();
    if (!params) return true;
    korvex::ExceptionFrame* before = core->exceptionFrame;
    diag::tlmToScript(diag::TlmValue::counted(params), core->toplevel(), nullptr);
    if (core->exceptionFrame != before) std::abort();
    return true;
  }
  coreplayer::PlayerAvmCore* core = nullptr;
};

struct ValuesWorld {
  ValuesWorld() {
    player = world.makePlayer();
    player->enter([&] { converter.core = tarro::support::bootPlatformCore(player); });
  }
  tarro::testing::TestPlayerWorld world;
  tarro::testing::TestPlayer* player = nullptr;
  Converter converter;
};

}  // namespace

// Pools keep plain vectors inside collected objects, whose pages the leak checker does not scan; the player
// lives for the whole run.
extern "C" int __lsan_is_turned_off() {
  return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static host::ScopedVirtualClock clock(0, 1.0e12);
  static ValuesWorld& w = *new ValuesWorld;
  if (size > 1 << 16) return 0;
  ListenedTransport transport;
  diag::TelemetrySession session(&transport);
  session.setActive(true);
  for (const char* name : {"ping", "a", "echo"}) diag::registerTelemetryCommand(session, name, &w.converter);
  w.player->enter([&] {
    transport.listener->onData(data, static_cast<uint32_t>(size));
    session.processCommands();
  });
  static int runs = 0;
  if (++runs % 16 == 0) w.player->gc->collect(false, false);
  return 0;
}
