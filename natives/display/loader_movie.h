// The movie a Loader's load feeds: a ScriptPlayer of the core player whose root node is placed under the
// Loader's node, and the movie loader's load (`MovieLoad`) that sniffs, parses and completes it. The load
// reports through `LoaderLoadHost`, which answers the Loader's part of the movie loader (open, the length,
// progress, errors, completion, the code-import refusal) and leaves the rest to the player's own load host.
// A load replaced by a newer one of the same Loader reports nothing more.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "player/movie/stream/load_state.h"

namespace coreplayer {

class CorePlayer;
class LoaderObject;
class ScriptPlayer;

class LoaderLoadHost final : public LoadHost {
 public:
  LoaderLoadHost(LoaderObject* loader, CorePlayer* player, ScriptPlayer* movie, bool fromBytes);

  // The player's answers.
  uint32_t contentVersion() const override;
  bool isShuttingDown() const override;
  double currentTimeMillis() override;
  // The Loader's part.
  bool hasLoader(ScriptPlayer* movie) override { return live(movie); }
  double loaderDeblocking(ScriptPlayer* movie) override;
  void loaderBytesTotal(ScriptPlayer* movie, int32_t total) override;
  void loaderOpen(ScriptPlayer* movie) override;
  void reportProgress(ScriptPlayer* movie, int32_t loaded, int32_t total) override;
  void loaderError(ScriptPlayer* movie, int32_t error, const std::string& text) override;
  void loaderForgetContent(ScriptPlayer* movie) override;
  void loaderComplete(ScriptPlayer* movie) override;
  bool refuseCodeImport(ScriptPlayer* movie) override;
  int32_t securityDomainMode(ScriptPlayer* movie) override { return fromBytes_ ? 2 : 0; }
  // The first frame is run once, when it can be; the player itself already runs.
  int32_t seekFrame(ScriptPlayer* movie, int32_t frame) override;
  bool firstFrameShown() const override { return true; }
  void showFirstFrame(ScriptPlayer* movie) override {}

  // The load no longer belongs to the Loader (a new load, an unload, the Loader's end).
  void detach() { loader_ = nullptr; }
  // The code import was refused for a byte load (its caller throws).
  bool codeImportRefused = false;

 private:
  bool live(ScriptPlayer* movie) const;

  LoaderObject* loader_;
  CorePlayer* player_;
  ScriptPlayer* movie_;
  bool fromBytes_;
  bool firstFrameRun_ = false;
};

// One load of a Loader: its host and the movie's load, kept alive by whoever feeds it while it runs.
struct LoaderMovieLoad {
  LoaderMovieLoad(LoaderObject* loader, CorePlayer* player, ScriptPlayer* movie, bool fromBytes)
      : host(loader, player, movie, fromBytes), load(movie, &host) {}
  LoaderLoadHost host;
  MovieLoad load;
};

}  // namespace coreplayer
