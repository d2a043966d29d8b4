// The movie a Loader's load feeds: a ScriptPlayer of the core player whose root node is placed under the
// Loader's node, and the movie loader's load (`MovieLoad`) that sniffs, parses and completes it. The load
// reports through `LoaderLoadHost`, which answers the Loader's part of the movie loader (open, the length,
// progress, errors, completion, the code-import refusal) and leaves the rest to the player's own load host.
// A load replaced by a newer one of the same Loader reports nothing more. A URL load is fed by a
// `LoaderStreamClient`, the client of the load's platform stream.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "net/loader/url_stream_provider.h"
#include "player/movie/stream/load_state.h"
#include "vm/gc/gc_member.h"
#include "vm/gc/gc_root.h"

namespace coreplayer {

class CocoaURLStreamProvider;
class CorePlayer;
class LoaderObject;
class ScriptPlayer;
class SecurityContext;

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
  // A loaded image runs in the context of its URL; image bytes in the Loader's own context, as movie bytes
  // do. Without a context its root would never get a script object.
  void assignImageSecurityContext(ScriptPlayer* movie) override;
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

// The client of a Loader's URL load: it feeds the load's movie from the platform stream (the response as
// "open" and the length, the data, the end) and keeps its Loader alive (a counted reference, traced as an
// exact root) while the stream runs; the Loader knows it by plain pointer. A failure before the stream
// opened ends in 2035, after it in 2036 (the movie loader's own errors). The provider owns the client and
// destroys it when the provider goes; once cancelled the client does nothing more.
class LoaderStreamClient final : public URLStreamProvider::Callback, public QZgc::GCRoot {
 public:
  LoaderStreamClient(QZgc::GC* gc, LoaderObject* loader, std::shared_ptr<LoaderMovieLoad> load,
                     SecurityContext* caller);
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  CocoaURLStreamProvider* provider() const { return provider_; }
  void setProvider(CocoaURLStreamProvider* provider) { provider_ = provider; }
  // The load starts on the player thread, after the calling script returned; with a multipart body, custom
  // headers, or into the caller's security domain, once an access check of the URL allowed it (a refusal:
  // "securityError" 2049, 2048 or 2170, and nothing is sent).
  void queueStart();
  // The policy check of checkPolicyFile: its answer becomes the Loader's policy verdict, then the load
  // starts (the Loader known only by the provider's id while the check waits).
  void checkPolicyThenStart();
  void accessChecked(bool allowed, int32_t refusal);
  // The request posts a multipart body: a policy check for sending it comes first (refused: 2049).
  bool postsMultipart = false;
  // The stream's status, final URL and response headers go to the Loader, the Loader lets go of this
  // client, and the transfer ends.
  void close();
  bool cancelled() const;
  // The Loader is being destroyed (only when the collector tears everything down): the transfer ends.
  void loaderDestroyed() {
    loader_ = nullptr;
    release();
  }

  // ---- the provider's callback
  void destroy() override;
  void start() override;
  bool prepareStart() override;
  void responseStarted(int64_t length) override;
  bool finalUrl(const char* text) override;
  void dataReceived(const uint8_t* bytes, size_t length) override;
  void completed() override;
  void failed() override;
  void detach() override;

 private:
  ~LoaderStreamClient() override;
  void opened();
  void capture();
  // Lets go of the Loader and ends the transfer.
  void release();
  void end(bool whole);
  void releaseLoader();

  LoaderObject* loader_ = nullptr;  // counted by hand
  std::shared_ptr<LoaderMovieLoad> load_;
  QZgc::GCMember<SecurityContext> caller_;
  CocoaURLStreamProvider* provider_ = nullptr;
  int32_t streamState_ = 0;  // 0 new, 1 opened, 2 finished
  bool released_ = false;
  bool ending_ = false;
};

}  // namespace coreplayer
