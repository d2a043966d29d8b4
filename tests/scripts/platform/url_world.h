// The world of the URL classes' tests: a movie over the platform library (its Recorder registers
// listeners from movie code) with the real request natives, work run as code of a movie at a URL (its
// security context from a real context table: "app:/" URLs are application content, "http://" ones remote).
#pragma once

#include <memory>
#include <string>

#include "natives/net/url_request_object.h"
#include "net/security/security_context.h"
#include "net/security/security_context_table.h"
#include "tests/scripts/platform/platform_world.h"
#include "vm/exec/aot_method_frame.h"

namespace scripts_platform::testing {

constexpr const char* kApplicationMovie = "app:/main.swf";
constexpr const char* kRemoteMovie = "http://127.0.0.1/movie.swf";

class UrlWorld : public MovieWorld {
 protected:
  void SetUp() override {
    MovieWorld::SetUp();
    run([&] {
      table = std::make_unique<coreplayer::SecurityContextTable>(player->gc, coreplayer::SecuritySettings{});
    });
  }
  void TearDown() override {
    run([&] {
      contexts.reset();
      table.reset();
    });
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
    auto* code =
        coreplayer::PlayerCodeContext::create(player->gc, core->domainEnvOfMovie(movie), movie, context(url));
    korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(code));
    work();
  }
  // The movie context of a URL (kept for the test's length).
  coreplayer::SecurityContext* context(const char* url) {
    coreplayer::UrlResolution u;
    u.set(url, nullptr, false);
    coreplayer::SecurityContext* c = table->findOrCreateContext(
        u, 10, true, coreplayer::SecurityContextTable::kLocalWithFile, nullptr, false, nullptr, 0);
    if (!contexts) contexts = std::make_unique<QZgc::GCRoot>(player->gc, held, sizeof held);
    for (void*& slot : held) {
      if (slot == c) break;
      if (!slot) {
        slot = c;
        break;
      }
    }
    return c;
  }
  korvex::ClassClosure* urlClass(const char* name) { return classNamed(std::string("vexil.net::") + name); }
  static coreplayer::URLRequestObject* requestOf(Atom request) {
    return static_cast<coreplayer::URLRequestObject*>(object(request));
  }
  Atom boolean(bool b) { return b ? korvex::kTrueAtom : korvex::kFalseAtom; }
  std::unique_ptr<coreplayer::SecurityContextTable> table;
  void* held[4] = {};
  std::unique_ptr<QZgc::GCRoot> contexts;
};

}  // namespace scripts_platform::testing
