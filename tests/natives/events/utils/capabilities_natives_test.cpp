// Capabilities' statics as a movie's code reads them, over the legacy capabilities object the core player
// fills: the family conversions (a text "true" is no Boolean, a number inside the language list is
// skipped), the platform's values of the selected device, the server string, the default user agent, and
// the refusal outside script.
#include <string>

#include "legacy/object/script_object.h"
#include "natives/events/capabilities.h"
#include "net/loader/platform_request.h"
#include "platform/host/settings/languages.h"
#include "platform/host/ui/device_profile.h"
#include "player/core/avm/platform_capabilities.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/player/capabilities.h"
#include "player/core/player/player_parts.h"
#include "tests/natives/events/utils/utils_world.h"

namespace natives_testing {
namespace {

using coreplayer::ScriptObject;

class CapabilitiesNativesTest : public UtilsWorld {
 protected:
  void SetUp() override {
    host::setCommandLineLanguage("fr-FR");
    host::ui::DeviceProfile::select("iphone-plus");
    UtilsWorld::SetUp();
  }
  void TearDown() override {
    UtilsWorld::TearDown();
    host::ui::DeviceProfile::reset();
    host::setCommandLineLanguage("");
  }
  Atom caps() { return classNamed("vexil.system.Capabilities")->toAtom(); }
  // The legacy engine's capabilities object (built on first use, as the getters build it).
  ScriptObject* legacyCapabilities() {
    ScriptObject* g = player->getGlobalObject(true);
    auto child = [&](ScriptObject* o, const char* name) {
      coreplayer::PropertyEntry* e = o ? o->findOwn(player->internName(name), true) : nullptr;
      return e ? coreplayer::atomObject(e->plainValue()) : nullptr;
    };
    return child(child(g, "System"), "capabilities");
  }
  void setLegacy(const char* name, coreplayer::ScriptAtom value) {
    legacyCapabilities()->setSlot(player->internName(name), value, 0);
  }
  coreplayer::ScriptAtom legacyText(const char* text) {
    return player->legacyBridge()->cstringToNameAtom(text, player->contentVersion());
  }
};

TEST_F(CapabilitiesNativesTest, EachFamilyConvertsOnlyItsOwnKind) {
  asMovie([&] {
    EXPECT_EQ(get(caps(), "hasAudio"), korvex::kTrueAtom);
    setLegacy("hasAudio", legacyText("true"));
    EXPECT_EQ(get(caps(), "hasAudio"), korvex::kFalseAtom);
    setLegacy("hasMP3", coreplayer::intAtom(1));
    EXPECT_EQ(get(caps(), "hasMP3"), korvex::kFalseAtom);
    setLegacy("os", coreplayer::intAtom(3));
    EXPECT_TRUE(korvex::isNull(get(caps(), "os")));
    setLegacy("screenDPI", legacyText("96"));
    EXPECT_EQ(number(get(caps(), "screenDPI")), 0);
    EXPECT_EQ(number(get(caps(), "_internal")), 0);
    for (Atom type : {str("AC3"), str(""), korvex::kNullObjectAtom})
      EXPECT_EQ(call(caps(), "hasMultiChannelAudio", {type}), korvex::kFalseAtom);
  });
}

TEST_F(CapabilitiesNativesTest, TheLanguageListKeepsOnlyItsStringsPacked) {
  asMovie([&] {
    coreplayer::LegacyBridge& bridge = *player->legacyBridge();
    ScriptObject* list = bridge.newArray(3);
    bridge.setElement(list, 0, legacyText("de-DE"));
    bridge.setElement(list, 1, coreplayer::intAtom(7));
    bridge.setElement(list, 2, legacyText("en"));
    setLegacy("languages", coreplayer::objectAtom(list));
    Atom languages = get(caps(), "languages");
    EXPECT_EQ(number(get(languages, "length")), 2);
    EXPECT_EQ(text(get(languages, "0")), "de-DE");
    EXPECT_EQ(text(get(languages, "1")), "en");
    setLegacy("languages", legacyText("de"));
    EXPECT_TRUE(korvex::isNull(get(caps(), "languages")));
  });
}

TEST_F(CapabilitiesNativesTest, ThePlatformValuesAreTheSelectedDevicesAndTheUsersLanguage) {
  asMovie([&] {
    EXPECT_EQ(text(get(caps(), "manufacturer")), "Quarnel iOS");
    EXPECT_EQ(text(get(caps(), "os")), "iPhone OS 12.0 iPhone10,2");
    EXPECT_EQ(text(get(caps(), "cpuArchitecture")), "ARM");
    EXPECT_EQ(text(get(caps(), "screenColor")), "color");
    EXPECT_EQ(text(get(caps(), "language")), "fr");
    EXPECT_EQ(text(get(caps(), "playerType")), "Desktop");
    EXPECT_EQ(text(get(caps(), "maxLevelIDC")), "5.1");
    EXPECT_EQ(text(get(caps(), "touchscreenType")), "finger");
    EXPECT_EQ(number(get(caps(), "screenResolutionX")), 1242);
    EXPECT_EQ(number(get(caps(), "screenResolutionY")), 2208);
    EXPECT_EQ(number(get(caps(), "screenDPI")), 401);
    EXPECT_EQ(number(get(caps(), "pixelAspectRatio")), 1);
    EXPECT_EQ(number(get(caps(), "cpuAddressSize")), 64);
    EXPECT_EQ(get(caps(), "supports32BitProcesses"), korvex::kFalseAtom);
    EXPECT_EQ(get(caps(), "supports64BitProcesses"), korvex::kTrueAtom);
    EXPECT_EQ(get(caps(), "hasIME"), korvex::kFalseAtom);
    EXPECT_EQ(get(caps(), "hasPrinting"), korvex::kFalseAtom);
    EXPECT_EQ(get(caps(), "hasTLS"), korvex::kTrueAtom);
    EXPECT_EQ(get(caps(), "isEmbeddedInPellow"), korvex::kFalseAtom);
    EXPECT_EQ(text(get(caps(), "version")), coreplayer::CorePlayer::platformVersionText());
    Atom languages = get(caps(), "languages");
    EXPECT_EQ(number(get(languages, "length")), 1);
    EXPECT_EQ(text(get(languages, "0")), "fr-FR");
  });
}

TEST_F(CapabilitiesNativesTest, TheServerStringMatchesItsGolden) {
  asMovie([&] {
    std::string version;
    for (char c : coreplayer::CorePlayer::platformVersionText())
      version += c == ' ' ? std::string("%20") : c == ',' ? std::string("%2C") : std::string(1, c);
    const char* lfd = get(caps(), "localFileReadDisable") == korvex::kTrueAtom ? "t" : "f";
    const std::string golden =
        "A=t&SA=t&SV=t&EV=t&MP3=t&AE=t&VE=t&ACC=f&PR=f&SP=f&SB=f&DEB=f&V=" + version +
        "&M=Quarnel%20iOS&R=1242x2208&COL=color&AR=1&OS=iPhone%20OS%2012.0%20iPhone10,2"
        "&ARCH=ARM&L=fr&IME=false&PR32=false&PR64=true&CAS=64&LS=fr-FR"
        "&PT=Desktop&AVD=f&LFD=" +
        lfd + "&WD=t&TLS=t&ML=5.1&DP=401";
    EXPECT_EQ(text(get(caps(), "serverString")), golden);
  });
}

TEST_F(CapabilitiesNativesTest, TheDefaultUserAgentCarriesTheFirstLanguage) {
  asMovie([&] {
    const std::string agent = coreplayer::defaultUserAgent(toplevel);
    EXPECT_EQ(agent, coreplayer::defaultUserAgentFor("fr-FR"));
    EXPECT_EQ(agent.rfind("Mozilla/5.0 (iOS; U; fr-FR) ", 0), 0u) << agent;
  });
}

// The platform's two answers are those of the platform capabilities the toplevel's factory makes, asked
// of it once for the class; a factory that makes none gives no printing and no touch screen type.
TEST_F(CapabilitiesNativesTest, ThePlatformAnswersComeFromTheFactorysCapabilities) {
  struct StylusPrinter final : coreplayer::PlatformCapabilities {
    explicit StylusPrinter(korvex::ClassClosure* owner) : owner(owner) {}
    bool hasPrinting() override { return true; }
    korvex::String* touchscreenType() override { return owner->core()->internConstantString("stylus"); }
    korvex::ClassClosure* owner;
  };
  struct Factory final : coreplayer::ComponentFactory {
    std::unique_ptr<coreplayer::PlatformCapabilities> makeCapabilities(korvex::ClassClosure* owner) override {
      ++made;
      return std::make_unique<StylusPrinter>(owner);
    }
    int made = 0;
  } factory;
  asMovie([&] {
    toplevel->setComponentFactory(&factory);
    EXPECT_EQ(get(caps(), "hasPrinting"), korvex::kTrueAtom);
    EXPECT_EQ(text(get(caps(), "touchscreenType")), "stylus");
    EXPECT_EQ(text(get(caps(), "os")), "iPhone OS 12.0 iPhone10,2") << "the legacy values stay";
    toplevel->setComponentFactory(nullptr);
  });
  EXPECT_EQ(factory.made, 1);
}

TEST_F(CapabilitiesNativesTest, WithoutPlatformCapabilitiesNothingIsPrintedOrTouched) {
  struct Factory final : coreplayer::ComponentFactory {
    std::unique_ptr<coreplayer::PlatformCapabilities> makeCapabilities(korvex::ClassClosure*) override {
      return nullptr;
    }
  } factory;
  asMovie([&] {
    toplevel->setComponentFactory(&factory);
    EXPECT_EQ(get(caps(), "hasPrinting"), korvex::kFalseAtom);
    EXPECT_TRUE(korvex::isNull(get(caps(), "touchscreenType")));
    toplevel->setComponentFactory(nullptr);
  });
}

TEST_F(CapabilitiesNativesTest, OutsideScriptTheGettersRaise2000) {
  run([&] {
    EXPECT_EQ(errorOf([&] { get(caps(), "hasAudio"); }), 2000);
    EXPECT_EQ(errorOf([&] { get(caps(), "os"); }), 2000);
  });
}

}  // namespace
}  // namespace natives_testing
