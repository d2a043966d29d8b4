// ios::StageView: the shell's client of the core View (`coreplayer::ViewClient`). It answers the View's
// questions from the stage view (pixel size, window configuration, full screen, orientation names),
// forwards text editing and the soft keyboard to the text-edit controller, and makes the View's display
// context and canvases. The display context is chosen by the player's render engine: engine 4 ("direct")
// gets the GL device's direct display context, engine 3 ("gpu") the GPU display context, engine 1 the
// software one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "natives/events/view/view_client.h"
#include "platform/ios/view/text_edit_controller.h"
#include "player/core/player/video_plane.h"

namespace coreplayer {
class IGPURenderInterface;
class View;
}  // namespace coreplayer

namespace ios {

class CTPlayer;
class ClientStageView;

class StageView final : public coreplayer::ViewClient {
 public:
  // The View's player is a `CTPlayer`; `stageView` is not owned (the client keeps a handle of it, which
  // reads null once the view is gone). The application descriptor's aspect ratio and auto-orientation go to
  // the stage view.
  StageView(coreplayer::View* view, ClientStageView* stageView);

  ClientStageView* stageView() const { return stageView_.lock().get(); }
  // The stage view as a view of the tree (stage video views go into its superview).
  host::ui::View* platformView() const override;
  // Through the stage view controller's scrolling service.
  void panStageView(const host::ui::CGRect& rect, const host::ui::CGRect& viewRect) override {
    textEditHost_.scrollRectIntoView(rect, viewRect);
  }
  // The stage's software surface shows the video planes and views below the stage.
  bool supportsStageVideo() const override { return true; }
  // Those of its planes.
  bool stageVideoColorSpaceAt(int32_t* id, int32_t index) const override {
    return coreplayer::IVideoPlane::colorSpaceAt(id, index);
  }
  CTPlayer* player() const;

  bool isFullScreen() const override;
  // Keeps `interactive`; the stage view is asked only when the state changes.
  void setFullScreen(bool fullScreen, bool interactive) override;

  // ---- orientation names: "default" (1 and above 4), "upsideDown" (2), "rotatedRight" and "rotatedLeft"
  // (interface orientations 3 and 4; the device numbers them the other way round), "unknown" (0).
  std::string orientation() const override;
  // "default" 1, "rotatedLeft" 4, "rotatedRight" 3, "upsideDown" 2, anything else 0.
  void setOrientation(const std::string& name) override;
  void setAspectRatio(const std::string& name) override { setAspectRatioName(name); }
  std::string deviceOrientation() const override;
  bool autoOrients() const override;
  void setAutoOrients(bool on) override;
  std::vector<std::string> supportedOrientations() override;
  static const char* interfaceOrientationName(int64_t orientation);
  static const char* deviceOrientationName(int64_t orientation);

  // ---- text editing and the soft keyboard, through the text-edit controller
  bool isSoftKeyboardActive() const override { return textEdit_->isKeyboardActive(); }
  bool showSoftKeyboard(bool show) override;
  // The keyboard goes and the stage view ends its editing.
  void hideSoftKeyboard() override;
  void maskPasswordCharacters(char16_t* characters, int32_t count) override;
  bool isPointInSoftKeyboardArea(double x, double y) const;
  void scrollEditTextIntoView() { textEdit_->scrollEditTextIntoView(); }
  softkeyboard::TextEditController& textEditController() { return *textEdit_; }

  // ---- the display
  void windowResized() override;
  void invalidate() override;
  bool once() override;
  // The word becomes 0; the rectangle the stage view's bounds in pixels.
  void viewPixelSize(int32_t* word, coreplayer::SRECT* bounds) const override;
  // The content size in pixels; in full screen with a full-screen source rectangle, that rectangle's size.
  bool windowConfiguration(coreplayer::SRECT* rect) const override;
  // A hardware request on engine 4 gives a direct display context (none on the other engines); a software
  // request the software surface, on a main context of API 1. A context that does not initialise is
  // destroyed; a direct one that fails also makes the main context again at API 1 for the software surface
  // the View asks for next ("display.fallback reason=<step>"). An initialised context also goes to the stage
  // view
  // ("display.create").
  std::unique_ptr<coreplayer::DisplayContext> createDisplayContext(
      const coreplayer::DisplayRequest& request) override;
  // The render interface of a GL display context for the player (none without a player).
  std::unique_ptr<coreplayer::IGPURenderInterface> createRenderInterface();
  // The stage view stops pointing at a display context that goes.
  void displayContextDropped(coreplayer::DisplayContext* context) override;
  // A software canvas with no display context.
  std::unique_ptr<coreplayer::Canvas> createCanvas(int32_t width, int32_t height, uint32_t format,
                                                   int32_t flags) override;
  // True when the player's render engine is 3 or 4.
  bool usesGPU() const;
  // "portrait", "landscape" or any other name: the stage view's aspect ratio, and for the first two the
  // matching orientation; for content of SWF version 21 or later only while a rotation heads for the other
  // kind.
  void setAspectRatioName(const std::string& name);

 private:
  std::weak_ptr<ClientStageView> stageView_;
  StageTextEditHost textEditHost_;
  std::unique_ptr<softkeyboard::TextEditController> textEdit_;
  bool once_ = false;
  // The display context the stage view was last handed (the View owns it).
  coreplayer::DisplayContext* handedToStageView_ = nullptr;
};

}  // namespace ios
