// CTWindow: the native window of a player on this platform, where there is one real window (the
// application's) with the stage view inside it. It is a collected, counted object on the player's collector
// (`NativeWindowBase`), held by a `CTWindowHandle`. Opening it binds the player to the stage view and
// installs the View's client; the application delegate hands the root stage controller to the window
// meanwhile. Activating makes the window key. Closing goes through `WindowIdleClose` on the next turn of the
// main run loop, outside the script work that asked for it ("closing" first, then "close").
//
// The window's events go to its script window object when one is bound; "closing" and "close" are written
// to the shell trace ("event closing", "event close") in any case.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ios/view/native_window_base.h"

namespace coreplayer {
class View;
}
namespace host::ui {
class Window;
}
namespace coreplayer {
class PlayerToplevel;
}
namespace korvex {
class VectorObject;
}

namespace ios {

class CTPlayer;
class CTWindow;
class ClientStageView;

// The window options the glue copies (type, system chrome, render mode and four flags).
struct WindowOptions {
  std::string type = "normal";
  std::string systemChrome = "standard";
  std::string renderMode = "auto";
  bool transparent = false;
  bool minimizable = true;
  bool maximizable = true;
  bool resizable = true;
};

// What the window glue asks of the application delegate, installed once by the application: whether the
// system's exit sequence runs (a close then happens at once), the root stage controller's stage view, the
// hand-over of the root controller to the application window (the launch view kept behind the stage), and
// the two start-up times a root player's window logs (the launch time in milliseconds and the runtime's
// second start-up value).
struct WindowGlueDelegate {
  std::function<bool()> inSystemInitiatedExitSequence;
  std::function<ClientStageView*()> stageView;
  std::function<void()> showRootController;
  std::function<uint64_t()> launchTime;
  std::function<uint64_t()> secondStartupTime;
};
void setWindowGlueDelegate(WindowGlueDelegate delegate);

// The window's closer on the next run-loop turn. It holds the window weakly: a window destroyed before the
// turn detaches it first, so the pending close finds no window.
class WindowIdleClose {
 public:
  explicit WindowIdleClose(CTWindow* window) : window_(window) {}
  void setWindow(CTWindow* window) { window_ = window; }
  CTWindow* window() const { return window_; }
  // Nothing without a window; otherwise, inside the player's entry guard, "closing" and the close.
  void close();

 private:
  CTWindow* window_;
};

class CTWindowHandle;

class CTWindow final : public NativeWindowBase {
 public:
  using CloseCallback = std::function<void(CTWindow*)>;

  // The window of `player` showing `view` (owned from here on), on the player's collector. A root player's
  // window writes the two start-up times to the player-instance log ("StartupTime1: N", "StartupTime2: N").
  static CTWindowHandle create(CTPlayer* player, std::unique_ptr<coreplayer::View> view,
                               CloseCallback onClose = {});
  // The same window, handed `value` (NativeWindowBase's integer), and not yet held: the caller wraps it in a
  // CTWindowHandle before the collector can run again.
  static CTWindow* make(CTPlayer* player, std::unique_ptr<coreplayer::View> view, CloseCallback onClose,
                        int32_t value);
  // The idle closer lets go of the window first; the View goes with the base.
  ~CTWindow() noexcept(false) override;
  CTWindow(const CTWindow&) = delete;
  CTWindow& operator=(const CTWindow&) = delete;

  CTPlayer* player() const { return player_; }
  const WindowOptions& options() const { return options_; }
  host::ui::Window* uiWindow() const { return uiWindow_.get(); }

  // Copies the options, binds the player and the stage view (`stageView` answers it when given, else the
  // delegate's root controller), keeps the stage view's window, installs the View's client over the stage
  // view, and lets the delegate hand over the root controller.
  void open(const WindowOptions& options, ClientStageView* stageView = nullptr);
  // Unless closed or closing: active, then the UI window becomes key and visible.
  void activate();
  // The UI window is the key window.
  bool isActive() const;
  void orderToFront();
  // Nothing when closed or closing; else closing, and the close runs on the next turn of the main run loop
  // (at once during the system's exit sequence).
  void requestClose();
  // "closing" (not bubbling, not cancelable).
  void dispatchClosing();
  // "closing" (cancelable) on the script window: false when a listener prevented it; true without one.
  bool mayClose();
  // Closed; "close"; the close callback; a full collection of the player's collector.
  void close();
  bool isClosed() const { return closed_; }
  bool isClosing() const { return closing_; }
  // While set, the activate and deactivate requests do nothing.
  void setActivationSuppressed(bool suppressed) { activationSuppressed_ = suppressed; }
  void activateRequest();
  void deactivateRequest();
  bool activeFlag() const { return active_; }

  // (0, key window width, 0, key window height) in whole points; empty without a key window.
  coreplayer::SRECT bounds() const override;
  // The UI window takes the size unless it is the stage view's own window.
  void setSize(double width, double height);
  // The windows this one owns: always a new empty Vector.<NativeWindow>.
  korvex::VectorObject* ownedWindows(coreplayer::PlayerToplevel* toplevel) const;
  // The player loads the URL as its root movie; automatic quality is then off.
  void loadContent(const std::string& url);

  // Lets go of the window ahead of the collector: a pending idle close finds no window, and the View goes.
  void dispose();

 private:
  CTWindow(CTPlayer* player, std::unique_ptr<coreplayer::View> view, CloseCallback onClose, int32_t value);
  // A change of the active state is "activate" or "deactivate" (not bubbling, not cancelable) on the script
  // window.
  void setActive(bool active);
  void dispatchWindowEvent(const char* type, bool cancelable, bool* prevented);

  CTPlayer* player_;
  CloseCallback onClose_;
  WindowOptions options_;
  bool active_ = false;
  std::shared_ptr<host::ui::Window> uiWindow_;
  // The stage view's own window (where a resize never goes).
  host::ui::Window* stageWindow_ = nullptr;
  bool closed_ = false;
  bool closing_ = false;
  std::shared_ptr<WindowIdleClose> idleCloser_;
  bool activationSuppressed_ = false;
};

// The owner's reference to a window: it keeps the window counted and reachable from a root of the player's
// collector, and its end disposes of the window (the View goes now, the rest with the collector).
class CTWindowHandle {
 public:
  CTWindowHandle() = default;
  explicit CTWindowHandle(CTWindow* window);
  ~CTWindowHandle() { reset(); }
  CTWindowHandle(CTWindowHandle&& other) noexcept;
  CTWindowHandle& operator=(CTWindowHandle&& other) noexcept;
  CTWindowHandle(const CTWindowHandle&) = delete;
  CTWindowHandle& operator=(const CTWindowHandle&) = delete;

  CTWindow* get() const;
  CTWindow* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  void reset();

 private:
  class Root;
  Root* root_ = nullptr;
};

}  // namespace ios
