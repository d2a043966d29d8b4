// ios::StageView: the shell's client of the core View (`coreplayer::ViewClient`). It answers the View's
// questions from the stage view (pixel size, window configuration, full screen) and makes the View's
// display context and canvases. The display context is chosen by the player's render engine; until the GL
// display contexts exist every engine gets the software one (and the player asks for engine 1 whatever the
// render mode, `shellRenderingEngine`).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "natives/events/view/view_client.h"

namespace coreplayer {
class View;
}

namespace ios {

class CTPlayer;
class ClientStageView;

class StageView final : public coreplayer::ViewClient {
 public:
  // The View's player is a `CTPlayer`; `stageView` is not owned. The application descriptor's aspect ratio
  // and auto-orientation go to the stage view.
  StageView(coreplayer::View* view, ClientStageView* stageView);

  ClientStageView* stageView() const { return stageView_; }
  CTPlayer* player() const;

  bool isFullScreen() const override;
  // The word becomes 0; the rectangle the stage view's bounds in pixels.
  void viewPixelSize(int32_t* word, coreplayer::SRECT* bounds) const override;
  // The content size in pixels; in full screen with a full-screen source rectangle, that rectangle's size.
  bool windowConfiguration(coreplayer::SRECT* rect) const override;
  // By the player's render engine; an initialised context also goes to the stage view.
  std::unique_ptr<coreplayer::DisplayContext> createDisplayContext(int32_t width, int32_t height) override;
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
  ClientStageView* stageView_;
  // The display context the stage view was last handed (the View owns it).
  coreplayer::DisplayContext* handedToStageView_ = nullptr;
};

}  // namespace ios
