// A movie's block that declares a subclass of an event-package class, parsed as the movie's load parses
// it (the movie's domain over the platform library): a final class (GameInputEvent, PermissionEvent,
// RemoteNotificationEvent, ThrottleType) is refused with VerifyError 1103, and the
// classes that are not final (ErrorEvent, ProgressEvent, GeolocationEvent) may be extended.
#include <string>
#include <vector>

#include "tests/scripts/platform/platform_world.h"
#include "tests/vm/exec/abc_builder.h"
#include "vm/core/domain_env.h"
#include "vm/exec/abc_decoder.h"
#include "vm/exec/abc_parser.h"
#include "vm/exec/library_initializer.h"

namespace scripts_platform::testing {
namespace {

using korvex::testing::AbcBuilder;

// One class "Sub" in the public namespace extending vexil.events::<base>, with empty initialisers.
std::vector<uint8_t> subclassOf(const std::string& base) {
  AbcBuilder b;
  const uint32_t pub = b.publicNs();
  const uint32_t events = b.ns(0x16, "vexil.events");
  const uint32_t baseName = b.qname(events, base);
  const uint32_t name = b.qname(pub, "Sub");
  const uint32_t iinit = b.method(), cinit = b.method();
  b.addClass(name, baseName, iinit, cinit, 0x01);  // sealed
  b.addBody(iinit);
  b.addBody(cinit);
  return b.bytes();
}

class EventClassBlocksTest : public MovieWorld {
 protected:
  // The error id of parsing the block into the movie's domain (-1 when it parses), its message in
  // `message`.
  int32_t parse(const std::vector<uint8_t>& block) {
    int32_t id = -1;
    run([&] {
      korvex::DomainEnv* domainEnv = core->domainEnvOfMovie(movie);
      korvex::DomainDefinitions definitions(domainEnv->domain());
      korvex::LibraryInitializer plain(core, nullptr, nullptr, 0, 0);
      korvex::ScriptBuffer* buffer = korvex::ScriptBuffer::create(player->gc, block.data(), block.size());
      id = errorOf([&] {
        korvex::decodeAbc(core, buffer, toplevel, &definitions, &plain, core->defaultApiVersion());
      });
      message = id == -1 ? std::string() : text(get(thrown, "message"));
    });
    return id;
  }
  std::string message;
};

TEST_F(EventClassBlocksTest, AFinalEventClassCannotBeExtended) {
  struct Case {
    const char* base;
    int32_t error;  // -1: the block parses
  };
  const Case cases[] = {
      {"GameInputEvent", 1103}, {"PermissionEvent", 1103}, {"RemoteNotificationEvent", 1103},
      {"ThrottleType", 1103},   {"ErrorEvent", -1},        {"ProgressEvent", -1},
      {"GeolocationEvent", -1}};
  for (const Case& c : cases) EXPECT_EQ(parse(subclassOf(c.base)), c.error) << c.base << ": " << message;
}

}  // namespace
}  // namespace scripts_platform::testing
