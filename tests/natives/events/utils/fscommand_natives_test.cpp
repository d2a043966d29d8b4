// FSCommand._fscommand on the real player with its real URL request queue: the command waits on the queue
// as an "FSCommand:" request and reaches the player's host when the frame runs the queue; only the host's
// own display commands go without the page's script access.
#include <string>
#include <utility>
#include <vector>

#include "player/core/player/player_parts.h"
#include "tests/natives/net/net_natives_world.h"
#include "tests/support/silent_debugger.h"
#include "vm/core/definition_lookup.h"
#include "vm/core/method_env.h"

namespace natives_testing {
namespace {

using Commands = std::vector<std::pair<std::string, std::string>>;

class FSCommandNativesTest : public NetNativesWorld {
 public:
  FSCommandNativesTest() : NetNativesWorld(realParts()) {}
  static coreplayer::PlayerParts& realParts() {
    static coreplayer::PlayerParts parts;
    return parts;
  }

 protected:
  // fscommand(command, args) on its script's global object.
  void callFscommand(Atom command, Atom args) {
    korvex::Namespace* ns = packageNs("vexil.system");
    korvex::Multiname name(ns, this->name("fscommand"));
    korvex::MethodEnv* script =
        korvex::DomainLookup::of(core)->findScriptEnvInDomainEnv(core->domainEnvOfMovie(movie), name);
    call(core->initializedScriptGlobal(script)->toAtom(), "fscommand", {command, args}, ns);
  }
  // fscommand as code of content at `url`; the error id, -1 for none.
  int32_t fscommand(const char* url, Atom command, Atom args) {
    int32_t error = -1;
    as(url, [&] { error = errorOf([&] { callFscommand(command, args); }); });
    return error;
  }
  Commands ranQueue() {
    player->fsCommands.clear();
    run([&] { player->network->processUrlRequests(); });
    return player->fsCommands;
  }
};

constexpr const char* kRemote = "http://a.example/a.swf";

TEST_F(FSCommandNativesTest, TheCommandWaitsOnTheUrlQueueAndReachesTheHost) {
  EXPECT_EQ(fscommand(kRemote, str("quit"), korvex::kNullObjectAtom), -1);
  EXPECT_EQ(fscommand(kRemote, str("allowscale"), str("false")), -1);
  EXPECT_EQ(fscommand(kRemote, str("fullscreen"), str("false")), -1) << "the same target does not replace";
  EXPECT_TRUE(player->fsCommands.empty()) << "nothing reaches the host while the script runs";
  EXPECT_EQ(ranQueue(), (Commands{{"FSCommand:quit", ""},
                                  {"FSCommand:allowscale", "false"},
                                  {"FSCommand:fullscreen", "false"}}));
}

TEST_F(FSCommandNativesTest, OtherCommandsNeedThePagesScriptAccess) {
  struct Case {
    const char* url;
    const char* command;
    int32_t error;
  };
  const Case cases[] = {
      {kRemote, "exec", -1},       {kRemote, "trapAllKeys", -1}, {kRemote, "Quit", 2149},
      {kRemote, "showmenu", 2149}, {"app:/a.swf", "Quit", -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fscommand(c.url, str(c.command), str("x")), c.error) << c.url << " " << c.command;
  EXPECT_EQ(ranQueue(),
            (Commands{{"FSCommand:exec", "x"}, {"FSCommand:trapAllKeys", "x"}, {"FSCommand:Quit", "x"}}))
      << "a refused command queues nothing";
  run([&] {
    tarro::support::SilentDebugger debugger(core);
    core->setDebugger(&debugger);
    player->scriptAccessMode = 2;
    EXPECT_EQ(fscommand(kRemote, str("Quit"), str("x")), 2149);
    EXPECT_NE(text(thrown).find("http://a.example/a.swf cannot make fscommand calls to <unknown> "
                                "(allowScriptAccess is never)"),
              std::string::npos)
        << text(thrown);
    player->scriptAccessMode = 0;
    core->setDebugger(nullptr);
  });
}

TEST_F(FSCommandNativesTest, ANullCommandAndMissingCodeRaise) {
  EXPECT_EQ(fscommand(kRemote, korvex::kNullObjectAtom, str("x")), 2007);
  run([&] { EXPECT_EQ(errorOf([&] { callFscommand(str("quit"), str("")); }), 2000); });
  EXPECT_TRUE(ranQueue().empty());
}

}  // namespace
}  // namespace natives_testing
