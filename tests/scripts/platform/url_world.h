// The world of the URL classes' tests: a movie over the platform library (its Recorder registers
// listeners from movie code) with the URL fakes (fakes_url) rooted and reset around each test.
#pragma once

#include <memory>

#include "tests/scripts/platform/fakes_url/url_fakes.h"
#include "tests/scripts/platform/platform_world.h"

namespace scripts_platform::testing {

class UrlWorld : public MovieWorld {
 protected:
  void SetUp() override {
    MovieWorld::SetUp();
    run([&] {
      fakes::resetUrlFakes();
      pins = std::make_unique<QZgc::GCRoot>(player->gc, fakes::urlFakes().pinned,
                                            sizeof fakes::urlFakes().pinned);
    });
  }
  void TearDown() override {
    run([&] {
      pins.reset();
      fakes::resetUrlFakes();
    });
    MovieWorld::TearDown();
  }
  fakes::UrlFakes& fake() { return fakes::urlFakes(); }
  korvex::ClassClosure* urlClass(const char* name) { return classNamed(std::string("vexil.net::") + name); }
  Atom boolean(bool b) { return b ? korvex::kTrueAtom : korvex::kFalseAtom; }
  std::unique_ptr<QZgc::GCRoot> pins;
};

}  // namespace scripts_platform::testing
