// PlatformWebView: the platform-independent base of the object behind a script stage web view. It keeps the
// web view client and the VM core (neither owned), the stage's view and the view port; the platform's web
// view derives from it and supplies the release, the reaction to a new view port and the page's operations
// (each answering nothing here). The client is the script side: it hears the page's reports.
#pragma once

#include <optional>
#include <string>

#include "player/movie/geom/srect.h"

namespace coreplayer {

class PlayerAvmCore;
class SBitmapCore;
class View;

// Focus directions of the reports and of assignFocus.
enum WebViewFocusDirection : int { kWebFocusNone = 1, kWebFocusTop = 2, kWebFocusBottom = 3 };

// The web view client: its view query answers the stage's view (the display host), or none; the reports
// arrive on the player thread inside the entry guard.
class CoreWebViewClient {
 public:
  virtual ~CoreWebViewClient() = default;
  virtual View* view() = 0;
  // True when a listener prevented the change.
  virtual bool locationChanging(const std::string&) { return false; }
  virtual void locationChanged() {}
  // errorId 0 is the load error 3228.
  virtual void loadError(const std::string&, uint32_t) {}
  virtual void complete() {}
  virtual void focusIn(int) {}
  virtual void focusOut(int) {}
};

class PlatformWebView {
 public:
  PlatformWebView(PlayerAvmCore* core, CoreWebViewClient* client) : client_(client), core_(core) {}
  // Inline throughout, so that the objects holding one stay header-only.
  virtual ~PlatformWebView() {
    client_ = nullptr;
    core_ = nullptr;
  }
  PlatformWebView(const PlatformWebView&) = delete;
  PlatformWebView& operator=(const PlatformWebView&) = delete;

  // Closing: the base releases the object.
  virtual void close() { release(); }
  virtual void release() = 0;
  // The view port was set (also to the rectangle it already held).
  virtual void viewPortChanged() = 0;

  // ---- the page (none, false or nothing in the base)
  virtual void stop() {}
  virtual void reload() {}
  virtual std::optional<std::string> location() const { return std::nullopt; }
  virtual std::optional<std::string> title() const { return std::nullopt; }
  virtual bool isHistoryBackEnabled() const { return false; }
  virtual void historyBack() {}
  virtual bool isHistoryForwardEnabled() const { return false; }
  virtual void historyForward() {}
  virtual void loadURL(const std::string&) {}
  virtual void loadString(const std::string&, const std::string&) {}
  virtual void assignFocus(int) {}
  // Places the web view over the stage again (the stage's geometry or the view port changed).
  virtual void updateFrame() {}
  virtual void attach(View*) {}
  virtual void detach() {}
  virtual void nativeFocusOut() {}
  virtual bool drawViewPortToBitmapData(SBitmapCore*) { return false; }
  virtual void setMediaPlaybackRequiresUserAction(bool) {}
  virtual bool mediaPlaybackRequiresUserAction() const { return true; }

  // The client's view; none without a client or when the client has none.
  View* view() const { return client_ ? client_->view() : nullptr; }
  void setViewPort(const SRECT& r) {
    viewPort_ = r;
    viewPortChanged();
  }
  const SRECT& viewPort() const { return viewPort_; }
  CoreWebViewClient* client() const { return client_; }
  PlayerAvmCore* core() const { return core_; }

 protected:
  // Reports stop reaching the script side.
  void forgetClient() { client_ = nullptr; }
  View* stageView_ = nullptr;

 private:
  CoreWebViewClient* client_;
  PlayerAvmCore* core_;
  // Empty until the first setViewPort.
  SRECT viewPort_{0, 0, 0, 0};
};

}  // namespace coreplayer
