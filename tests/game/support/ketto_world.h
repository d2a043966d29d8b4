// The game as the shell starts it, in process: the bundle's movie (written by the game_bundle target) as the
// root of a test player with the compiled library list installed, stepped on the virtual clock with the
// script random generator seeded (GameWorld). Reads of the main timeline's slots and of display objects by
// name path ("infoPanel.thumb"), calls of its package-internal frame scripts, and the console's lines (trace
// output and uncaught errors, in order).
#pragma once

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/gamecenter/services.h"
#include "platform/host/net/url_connection.h"
#include "platform/host/settings/languages.h"
#include "platform/host/settings/user_defaults.h"
#include "platform/services/extensions/extension.h"
#include "tests/game/support/game_world.h"

namespace tarro::testing {

// A file's bytes (none when it cannot be read).
inline std::vector<uint8_t> readBundleFile(const std::string& path) {
  // In one read of the file's size: the tests load the movie for every case.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max<std::streamoff>(in.tellg(), 0)));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) return {};
  return bytes;
}

// The movie of the game's bundle.
inline std::vector<uint8_t> bundleMovie() {
  return readBundleFile(TARRO_GAME_BUNDLE_DIR "/Ketto.app/Ketto.swf");
}

class KettoWorld : public GameWorld {
 protected:
  void SetUp() override {
    GameWorld::SetUp();
    // The extension's native half answers by its symbols, as the shell's bundle leaves them, over a
    // game-center service that is not available.
    coreplayer::setHideNexSymbolsForTesting(0);
    host::gamecenter::setService(std::make_unique<host::gamecenter::UnavailableService>());
    // The game's probe and pages are outside addresses: a test reaches none of them.
    host::net::setLoopbackOnly(true);
  }
  void TearDown() override {
    GameWorld::TearDown();
    coreplayer::setHideNexSymbolsForTesting(-1);
    host::gamecenter::setService(nullptr);
    host::UserDefaults::standard().remove(host::kAppleLanguagesKey);
    host::net::setLoopbackOnly(false);
  }
  // The device's languages, most preferred first; set before the movie loads.
  void setLanguages(const std::vector<std::string>& tags) {
    host::PlistValue::Array list;
    for (const std::string& tag : tags) list.push_back(host::PlistValue::string(tag));
    host::UserDefaults::standard().setObject(host::kAppleLanguagesKey,
                                             host::PlistValue::array(std::move(list)));
  }
  // Loads the bundle's movie, registers the bundle's game-center extension as the shell's start-up does, and
  // plays the movie's first frame.
  void loadKetto() {
    std::vector<uint8_t> bytes = bundleMovie();
    ASSERT_FALSE(bytes.empty()) << "build the game_bundle target";
    // The extension registered before the root movie loads, as the shell's start-up registers it.
    coreplayer::extensionTableOf(movie.p).add(std::make_unique<coreplayer::StaticExtension>(
        "com.quarnel.nex.gameCenter",
        TARRO_GAME_BUNDLE_DIR "/Ketto.app/META-INF/TARRO/extensions/com.quarnel.nex.gameCenter", false, "",
        "gameCenterExtInitializer", "gameCenterExtFinalizer"));
    // The shell plays the bundle's movie as the application's own content, from "app:/".
    movie.root()->url = "app:/Ketto.swf";
    movie.load(bytes);
    tick(17);
    core = dynamic_cast<coreplayer::PlayerAvmCore*>(movie.p->avmCore.get());
    ASSERT_NE(core, nullptr);
    toplevel = core->toplevel();
    movie.p->enter([&] { root = std::make_unique<QZgc::RootMemoryRecord>(movie.p->gc, keep, sizeof keep); });
  }

  // The main timeline (the root's document-class instance).
  korvex::Atom timeline() {
    coreplayer::SObject* node = movie.root()->displayNode;
    return static_cast<korvex::ScriptObject*>(node->getScriptObject())->toAtom();
  }
  korvex::Atom slot(const char* name) { return get(timeline(), name); }

  // A value by a path of names from the main timeline, "infoPanel.thumb"; undefined past a null.
  korvex::Atom path(const std::string& names) {
    korvex::Atom at = timeline();
    std::istringstream in(names);
    for (std::string part; std::getline(in, part, '.');) {
      if (korvex::isNullOrUndefined(at)) return korvex::kUndefinedAtom;
      at = get(at, part.c_str());
    }
    return at;
  }

  // Runs a frame script of the main timeline, as the player does when the playhead enters its frame.
  korvex::Atom frameScript(int32_t frame) {
    return call(timeline(), ("frame" + std::to_string(frame)).c_str(), {}, packageInternal());
  }

  // The console's lines so far, and those from index `from` on.
  const std::vector<std::string>& consoleLines() const { return movie.p->logLines; }
  std::vector<std::string> consoleLinesFrom(size_t from) const {
    const std::vector<std::string>& all = movie.p->logLines;
    return std::vector<std::string>(all.begin() + std::min(from, all.size()), all.end());
  }

  // A script array's elements as numbers.
  std::vector<double> numbers(korvex::Atom array) {
    std::vector<double> out;
    const int32_t n = korvex::AvmCore::toInt32(get(array, "length"));
    for (int32_t i = 0; i < n; i++) out.push_back(number(get(array, std::to_string(i).c_str())));
    return out;
  }
};

}  // namespace tarro::testing
