// `View`: the platform view of one display list. The platform delivers pointer input to the player through
// it, and the player reaches the platform through it: the display list sees it as its `StageView` (bounds
// from the client's pixel size, full-screen state, the camera the window computed), and at the end of each
// redraw it presents the frame through its display context. The View talks to the platform only through
// its `ViewClient`.
//
// The display context is made lazily by the client (`validateDisplay`), follows the client's window
// configuration, and is dropped when it cannot; whenever it makes a new stage canvas the View hands that
// canvas to the window's main list, so the renderer always draws into the surface that is presented.
#pragma once

#include <cstdint>
#include <memory>

#include "natives/events/view/view_client.h"
#include "platform/host/threads/critical_section.h"
#include "player/core/player/display_context.h"
#include "player/core/player/mouse_dispatch.h"
#include "player/core/player/player_display_list.h"
#include "player/movie/canvas/canvas.h"

namespace coreplayer {

class CorePlayer;

class View final : public StageView, public DisplayView, public CanvasOwner {
 public:
  // Binds itself to the display list as its view; starts with the default client.
  View(CorePlayer* player, PlayerDisplayList* displayList);
  // The display context goes first (the window forgets its canvas), then the client.
  ~View() override;
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  CorePlayer* player() const override { return player_; }
  PlayerDisplayList* displayList() const { return displayList_; }
  // The player's render mode, read at construction.
  uint32_t renderMode() const { return renderMode_; }

  // Destroys the current client and installs `client` (null: the default client).
  void setClient(std::unique_ptr<ViewClient> client);
  ViewClient* client() const { return client_.get(); }

  // ---- the display context
  // Before rendering: without a display context one is made through the client (span
  // ".rend.display.create"); with one, a window configuration that no longer fits it is passed on (span
  // ".rend.display.resize"), after which the stage is invalidated and the view resized; a presenter that
  // cannot follow is dropped. `flag` is the caller's reason (1: the window was resized); the check is the
  // same. True when a display context is ready afterwards.
  bool validateDisplay(int32_t flag = 0);
  // Forgets the display context (the window's main list lets go of its canvas) and destroys it.
  void dropDisplayContext();
  DisplayContext* displayContext() const { return displayContext_.get(); }
  // A canvas from the display context; without one, from the client, and only for creation flags with
  // 0x100 (software canvas).
  std::unique_ptr<Canvas> createCanvas(int32_t width, int32_t height, uint32_t format, int32_t flags);

  // ---- input from the platform, each inside the player's entry guard; true when the player took it.
  // Dropped while the player is paused, held by the debugger, quitting or not yet playing.
  // A move to where the pointer already is is dropped unless `buttonDown`; `movement` makes it a move
  // that carries movement values.
  bool handleMouseMove(int32_t x, int32_t y, bool buttonDown, bool movement);
  bool handleMouseDown(int32_t x, int32_t y, int32_t clickCount);
  bool handleMouseUp(int32_t x, int32_t y, int32_t clickCount);
  bool handleDoubleClick(int32_t x, int32_t y, int32_t clickCount);
  // A sample without any phase bit is dropped; a pure move also while the debugger holds the player.
  bool handleTouch(const TouchEventData& data);
  bool handleGesture(const GestureEventData& data);

  // ---- the display list's StageView
  SRECT bounds() const override;
  bool isFullScreen() const override { return client_->isFullScreen(); }
  // Device pixels per twip, as the window's stage matrix gives them.
  MATRIX stageToViewMatrix() const override;
  // The end of a redraw: the display context is validated (a new stage canvas is drawn into at once, so
  // the frame presented is the one just rendered), then presents.
  void present() override;

  // ---- the display context's DisplayView
  bool scalesStage() const override { return false; }
  void windowSize(int32_t* width, int32_t* height) const override;
  SRECT playerStageRect() const override { return SRECT{}; }

  // ---- CanvasOwner: the surface lock of the canvases made for this View
  SurfaceLock& surfaceLock() override { return surfaceLock_; }

 private:
  // The input gate shared by the handlers.
  bool acceptsInput() const;
  // The display context's stage canvas becomes the main list's when it is another one; true when it did.
  bool attachStageCanvas();
  ::Telemetry* telemetry() const;

  CorePlayer* player_;
  PlayerDisplayList* displayList_;
  uint32_t renderMode_;
  // Held around every exchange of the display-context member.
  host::TMutex lock_;
  std::unique_ptr<DisplayContext> displayContext_;
  std::unique_ptr<ViewClient> client_;
  bool destroying_ = false;  // set by the destructor
  SurfaceLock surfaceLock_;
  // The main list shows a canvas that the last render pass did not draw into.
  bool canvasReplaced_ = false;
};

}  // namespace coreplayer
