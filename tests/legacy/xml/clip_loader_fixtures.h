// What the movie-clip loader tests of the legacy world load and listen with: a one-frame movie showing a
// green square, a root movie with a clip to load into, and a loader whose listeners are itself and a
// listener of recorders.
#pragma once

#include <string>
#include <vector>

#include "tests/legacy/legacy_player.h"
#include "tools/bundle/movie_tags.h"

namespace tarro::testing {

// The loaded movie: one frame showing a green square of 60 pixels at (100, 40).
inline std::vector<uint8_t> squareMovie() {
  coreplayer::SwfWriter w =
      movie_tags::header(8, PlayingMovie::kStageWidth, PlayingMovie::kStageHeight, 30, 1);
  movie_tags::square(w, 1, 1200, 0x20C040);
  movie_tags::place(w, 1, 1, 2000, 800);
  movie_tags::showFrame(w);
  return movie_tags::finish(w);
}

// A root movie with an empty clip "holder" at (-90, 20) pixels (what it loads shows left of where a level
// shows the square), holding an empty clip "inner".
inline std::vector<uint8_t> holderMovie(uint8_t version = 8) {
  coreplayer::SwfWriter w =
      movie_tags::header(version, PlayingMovie::kStageWidth, PlayingMovie::kStageHeight, 30, 1);
  coreplayer::SwfWriter empty;
  movie_tags::showFrame(empty);
  movie_tags::sprite(w, 1, 1, empty);
  coreplayer::SwfWriter holder;
  movie_tags::placeNamed(holder, 1, 1, 0, 0, "inner");
  movie_tags::showFrame(holder);
  movie_tags::sprite(w, 2, 1, holder);
  movie_tags::placeNamed(w, 2, 1, -1800, 400, "holder");
  movie_tags::showFrame(w);
  return movie_tags::finish(w);
}

// A movie-clip loader of the world whose listeners are the loader and a listener of recorders.
inline coreplayer::ScriptObject* newLoader(LegacyPlayer& w) {
  coreplayer::ScriptObject* loader = w.keep(coreplayer::atomObject(
      w.construct(coreplayer::objectAtom(w.globalObjectNamed("MovieClipLoader")), {})));
  coreplayer::ScriptObject* listener = w.keep(w.bridge().createScriptObject());
  for (const char* name : {"onLoadStart", "onLoadProgress", "onLoadComplete", "onLoadInit", "onLoadError"})
    listener->setSlot(w.name16(name), w.recorder(name), 0);
  coreplayer::ScriptObject* listeners = w.objectNamed(loader, "_listeners");
  listeners->pushElement(coreplayer::objectAtom(listener), 0);
  return loader;
}

// A new loader of the world (newLoader) loads `url` into `target` through class 112's loadClip, as the
// root movie's code calls it; what the call answers. The target is made inside the player's entry.
template <typename Target>
coreplayer::ScriptAtom loadClip(LegacyPlayer& w, const std::string& url, Target&& target) {
  coreplayer::ScriptAtom result = coreplayer::kUndefinedValue;
  w.run([&] {
    coreplayer::ScriptObject* loader = newLoader(w);
    result =
        w.callValue(w.native(112, 100), coreplayer::objectAtom(loader), {w.text16(url), target()}, false);
  });
  return result;
}

}  // namespace tarro::testing
