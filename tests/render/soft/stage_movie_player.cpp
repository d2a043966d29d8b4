// The player side of the whole-movie test (see stage_movie_player.h).
#include "tests/render/soft/stage_movie_player.h"

#include "player/movie/node/button_states.h"
#include "tests/player/movie/timeline_stage_fixture.h"

namespace coreplayer {

namespace {

class Buttons : public ButtonHost {
 public:
  explicit Buttons(PlacementHost* p) : placement_(p) {}
  PlacementHost* placement() override { return placement_; }

 private:
  PlacementHost* placement_;
};

}  // namespace

// The stage fixture of the timeline tests, used outside a test body.
struct StageMoviePlayer::Impl : testing::StageTest {
  void TestBody() override {}
  SObject* load(const std::vector<uint8_t>& file, const char** error) {
    host.version = 10;
    ScriptPlayer* m = StageTest::load(file);
    if (m->seekFrame(0, false) != kTagExecuted) {
      *error = "the first frame did not run";
      return nullptr;
    }
    SObject* top = m->displayNode;
    SObject* button = top ? childAt(top, 4) : nullptr;
    if (!button) {
      *error = "no button at depth 4";
      return nullptr;
    }
    Buttons buttons(&host);
    setButtonState(&buttons, button, kButtonUp, false);
    if (children(button).size() != 1) {
      *error = "the button's up state shows no child";
      return nullptr;
    }
    return top;
  }
};

StageMoviePlayer::StageMoviePlayer() : impl_(std::make_unique<Impl>()) {}
StageMoviePlayer::~StageMoviePlayer() = default;

SObject* StageMoviePlayer::load(const std::vector<uint8_t>& file, const char** error) {
  return impl_->load(file, error);
}

}  // namespace coreplayer
