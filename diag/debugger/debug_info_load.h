// The load of a legacy movie's debug-information file from beside the movie, over the player's URL
// streams: the movie is awaited (its frames wait) from the start of the load until it ends, and the bytes,
// at most kMaxBytes, go to the player debugger's registry. A debugger or movie that went away first hears
// nothing and is not touched.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/loader/url_stream_provider.h"

namespace coreplayer {
class CocoaURLStreamProvider;
class CorePlayer;
class ScriptPlayer;
struct ScriptPlayerHandle;
}  // namespace coreplayer

namespace diag {

class PlayerDebugger;

class DebugInfoLoad final : public coreplayer::URLStreamProvider::Callback {
 public:
  static constexpr size_t kMaxBytes = size_t{16} << 20;

  // `alive` is the debugger's liveness token: the load ends quietly once it is gone.
  static void start(coreplayer::CorePlayer* player, PlayerDebugger* debugger, std::weak_ptr<void> alive,
                    coreplayer::ScriptPlayer* movie, const std::string& url);

  void destroy() override { delete this; }
  void dataReceived(const uint8_t* bytes, size_t length) override;
  void completed() override;
  void failed() override;

 private:
  DebugInfoLoad(PlayerDebugger* debugger, std::weak_ptr<void> alive, coreplayer::ScriptPlayerHandle* movie)
      : debugger_(debugger), alive_(std::move(alive)), movie_(movie) {}
  ~DebugInfoLoad() override;
  void finish(bool success);

  PlayerDebugger* debugger_;
  std::weak_ptr<void> alive_;
  coreplayer::ScriptPlayerHandle* movie_;  // retained
  std::vector<uint8_t> bytes_;
  coreplayer::CocoaURLStreamProvider* provider_ = nullptr;
  bool ended_ = false;
};

}  // namespace diag
