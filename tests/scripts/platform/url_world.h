// The world of the URL classes' tests: a movie over the platform library (its Recorder registers
// listeners from movie code) with the real request natives, work run as code of a movie at a URL (its
// security context from a real context table: "app:/" URLs are application content, "http://" ones remote).
#pragma once

#include <memory>
#include <string>

#include "natives/net/url_request_object.h"
#include "tests/scripts/platform/platform_world.h"
#include "tests/support/movie_code_contexts.h"
#include "vm/exec/aot_method_frame.h"

namespace scripts_platform::testing {

constexpr const char* kApplicationMovie = "app:/main.swf";
constexpr const char* kRemoteMovie = "http://127.0.0.1/movie.swf";

class UrlWorld : public MovieWorld {
 protected:
  void SetUp() override {
    MovieWorld::SetUp();
    run([&] { contexts = std::make_unique<tarro::support::MovieCodeContexts>(player->gc); });
  }
  void TearDown() override {
    run([&] { contexts.reset(); });
    MovieWorld::TearDown();
  }
  // Work run as code of a movie at `url`, inside the player's entry.
  template <class Work>
  void as(const char* url, Work&& work) {
    run([&] { asCode(url, work); });
  }
  // The same from inside the player's entry: the code context of the work changes for its length.
  template <class Work>
  void asCode(const char* url, Work&& work) {
    korvex::MethodFrame frame(core,
                              static_cast<korvex::CodeContext*>(contexts->codeContext(core, movie, url)));
    work();
  }
  // The movie context of a URL (kept for the test's length).
  coreplayer::SecurityContext* context(const char* url) { return contexts->context(url); }
  korvex::ClassClosure* urlClass(const char* name) { return classNamed(std::string("vexil.net::") + name); }
  static coreplayer::URLRequestObject* requestOf(Atom request) {
    return static_cast<coreplayer::URLRequestObject*>(object(request));
  }
  Atom boolean(bool b) { return b ? korvex::kTrueAtom : korvex::kFalseAtom; }
  std::unique_ptr<tarro::support::MovieCodeContexts> contexts;
};

}  // namespace scripts_platform::testing
