// PlatformWebView: the platform-independent base of the object behind a script stage web view. It keeps the
// web view client and the VM core (neither owned), the stage's view and the view port; the platform's web
// view derives from it and supplies the release and the reaction to a new view port.
#pragma once

#include "player/movie/geom/srect.h"

namespace coreplayer {

class PlayerAvmCore;
class View;

// The web view client: its view query answers the stage's view, or none.
class CoreWebViewClient {
 public:
  virtual ~CoreWebViewClient() = default;
  virtual View* view() = 0;
};

class PlatformWebView {
 public:
  PlatformWebView(PlayerAvmCore* core, CoreWebViewClient* client) : client_(client), core_(core) {}
  virtual ~PlatformWebView();
  PlatformWebView(const PlatformWebView&) = delete;
  PlatformWebView& operator=(const PlatformWebView&) = delete;

  // Closing: the base releases the object.
  virtual void close() { release(); }
  virtual void release() = 0;
  // The view port was set (also to the rectangle it already held).
  virtual void viewPortChanged() = 0;

  // The client's view; none without a client or when the client has none.
  View* view() const;
  void setViewPort(const SRECT& r);
  const SRECT& viewPort() const { return viewPort_; }
  CoreWebViewClient* client() const { return client_; }
  PlayerAvmCore* core() const { return core_; }

 protected:
  View* stageView_ = nullptr;

 private:
  CoreWebViewClient* client_;
  PlayerAvmCore* core_;
  // Empty until the first setViewPort.
  SRECT viewPort_{0, 0, 0, 0};
};

}  // namespace coreplayer
