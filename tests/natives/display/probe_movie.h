// A movie with a script, fed through the load road into the real player (its VM core booting the builtin and
// platform libraries, the natives' hooks installed, the security service giving every movie its context) and
// played on the virtual clock (`NativesParts`). `ProbeMovie` plays a movie whose document
// class (movie/probe_main.asd) runs the test's work as frame 1's script, so the work runs as the movie's own
// code, under its code context and security context.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "natives/display/sprite_object.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_avm_parts.h"
#include "player/core/avm/player_toplevel.h"
#include "tests/natives/support/natives_parts.h"
#include "tests/player/core/playing_movie.h"
#include "tests/support/script_access.h"

namespace korvex {
struct CompiledLibraryRecord;
}

namespace natives_testing {

class ProbeMovie : public ::testing::Test, public tarro::support::ScriptAccess<ProbeMovie> {
  friend class tarro::support::ScriptAccess<ProbeMovie>;

 public:
  // Frame 1's script of the playing probe movie (null: nothing), and of a loaded child movie of the
  // child library's document class (null: it throws ArgumentError 1507).
  static std::function<void(coreplayer::MovieClipObject*)> frame1;
  static std::function<void(coreplayer::MovieClipObject*)> childFrame1;
  // The child's method `bridged` (null: it answers undefined).
  static std::function<Atom(coreplayer::MovieClipObject*, Atom)> childBridged;
  // What `handle` logs of each event it gets (null: its type alone), and the log.
  static std::function<std::string(korvex::ScriptObject*)> describe;
  static std::vector<std::string> events;

 protected:
  void SetUp() override;
  void TearDown() override;

  // Version `version`, 30 frames a second, one frame whose script is the document class's; the stage
  // rectangle `widthTwips` x `heightTwips`; `attributes` the FileAttributes flags (script VM content at
  // least).
  static std::vector<uint8_t> probeMovie(int32_t version = 10, int32_t widthTwips = 4000,
                                         int32_t heightTwips = 3000, uint32_t attributes = 0);
  // The same with the document class `documentClass` of the compiled library `record`.
  static std::vector<uint8_t> documentMovie(const korvex::CompiledLibraryRecord& record,
                                            const char* documentClass, int32_t version, int32_t widthTwips,
                                            int32_t heightTwips, uint32_t attributes = 0);
  // Loads the file and plays its first frame, whose script runs `script` (which may keep what it needs).
  // False when the frame script did not run.
  bool play(const std::vector<uint8_t>& file, const std::function<void()>& script);
  // As play, and true only when `script` also ran to its end: a script error on the way ends the frame
  // script, which would otherwise skip the rest of the checks unseen.
  bool playThrough(const std::vector<uint8_t>& file, const std::function<void()>& script);
  coreplayer::MovieClipObject* root() const { return root_; }
  // The root's `handle` as a listener closure.
  Atom handler() { return get(root_->toAtom(), "handle"); }
  // A load event as the Loader tests log it: its type, with the counts of a progress, the status of an
  // httpStatus and the id of an error.
  std::string describeLoadEvent(korvex::ScriptObject* e) {
    std::string type = text(get(e->toAtom(), "type"));
    if (type == "progress")
      type += " " + text(get(e->toAtom(), "bytesLoaded")) + "/" + text(get(e->toAtom(), "bytesTotal"));
    if (type == "httpStatus") type += " " + text(get(e->toAtom(), "status"));
    if (type == "ioError" || type == "securityError" || type == "asyncError")
      type += " " + text(get(e->toAtom(), "errorID"));
    if (type.rfind("asyncError", 0) == 0) type += " " + text(get(e->toAtom(), "text"));
    return type;
  }

  NativesParts parts;
  tarro::testing::PlayingMovie movie{tarro::testing::PlayingMovie::kViewWidth,
                                     tarro::testing::PlayingMovie::kViewHeight, &parts};
  coreplayer::PlayerAvmCore* core = nullptr;
  coreplayer::PlayerToplevel* toplevel = nullptr;
  Atom thrown = 0;
  void* slots_[2] = {};
  void** keep = slots_;

 private:
  coreplayer::MovieClipObject* root_ = nullptr;
};

}  // namespace natives_testing
