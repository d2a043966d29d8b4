// PlatformWebViewIOS: the platform object behind a stage web view. It owns the engine's web view and the
// CTStageWebViewController that is the web view's delegate, loads URLs (by their kind) and strings,
// answers location, title and history, places the web view over the stage in points, draws it into a
// bitmap, pans the stage above the soft keyboard and turns the controller's findings into reports to its
// client, each entering the player. It is made by `create` and deletes itself: `close` tears it down, and
// the controller's clean-up releases it; after teardown every operation and report does nothing.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/host/ui/geometry.h"
#include "platform/host/web/web_engine.h"
#include "platform/ios/glue/platform_web_view.h"
#include "platform/ios/view/stage_web_view_controller.h"

namespace webview {

class PlatformWebViewIOS final : public coreplayer::PlatformWebView, public ios::StageWebViewParent {
 public:
  // The web view of the installed engine, or none when there is no engine or it makes no web view.
  static PlatformWebViewIOS* create(coreplayer::PlayerAvmCore* core, coreplayer::CoreWebViewClient* client,
                                    bool mediaPlaybackRequiresUserAction);
  ~PlatformWebViewIOS() override;

  // ---- PlatformWebView
  void close() override { teardown(); }
  void release() override { delete this; }
  void viewPortChanged() override { updateFrame(); }
  void stop() override;
  void reload() override;
  std::optional<std::string> location() const override;
  std::optional<std::string> title() const override;
  bool isHistoryBackEnabled() const override;
  void historyBack() override;
  bool isHistoryForwardEnabled() const override;
  void historyForward() override;
  void loadURL(const std::string& url) override;
  void loadString(const std::string& text, const std::string& mimeType) override;
  void updateFrame() override;
  void attach(coreplayer::View* displayHost) override;
  void detach() override;
  bool drawViewPortToBitmapData(coreplayer::SBitmapCore* bitmap) override;
  bool mediaPlaybackRequiresUserAction() const override;

  // ---- StageWebViewParent: the controller's reports and requests
  bool reportLocationChanging(const std::string& url) override;
  void reportLocationChanged() override;
  void reportError(const std::string& message) override;
  void reportComplete() override;
  void reportUnsupportedProtocol(const std::string& url) override;
  void reportFocusIn(int direction);
  void reportFocusOut(int direction);
  void loadStringContent(const std::optional<std::string>& baseUrl, const std::string& content,
                         const std::string& mimeType) override;
  void pointInside(bool inside) override;
  void keyboardWillShow(double keyboardHeight) override;
  void keyboardWillHide() override;

  host::web::WebView& webView() const { return *webView_; }
  ios::CTStageWebViewController& controller() const { return *controller_; }
  bool tornDown() const { return tornDown_; }

  // The web view's frame in points: the viewport in view pixels (`device`), fitted into the parent view
  // when the output is scaled (the stage's size `stage` kept in proportion and centred), over the screen
  // scale.
  static host::ui::CGRect frameInPoints(coreplayer::SRECT device, const coreplayer::SRECT& stage, bool scaled,
                                        const host::ui::CGRect* parentBounds, double screenScale);

 private:
  PlatformWebViewIOS(coreplayer::PlayerAvmCore* core, coreplayer::CoreWebViewClient* client,
                     std::shared_ptr<host::web::WebView> webView,
                     std::shared_ptr<ios::CTStageWebViewController> controller);
  void teardown();
  // The runtime starts a load of its own: the old one stops and the next navigation is allowed unasked.
  void beginOwnNavigation();
  // Runs `work` on the client inside the player; false when this object was deleted meanwhile.
  template <class Work>
  [[nodiscard]] bool report(Work&& work);

  std::shared_ptr<host::web::WebView> webView_;
  std::shared_ptr<ios::CTStageWebViewController> controller_;
  host::ui::View* parentView_ = nullptr;  // the stage's view while attached
  bool focused_ = false;
  bool loadFailed_ = false;
  bool tornDown_ = false;
  double keyboardHeight_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace webview
