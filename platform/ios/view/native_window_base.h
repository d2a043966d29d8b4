// NativeWindowBase: the collected, counted base of a player's native window. It keeps the player, the View
// the window shows (owned: the View is a plain object here), the script window object that receives the
// window's events (write-barriered; none until the script window class binds one), an integer given at
// construction and the state words every window starts with. Its geometry setters move one edge or the
// size through the window's own bounds operations, so a subclass only answers `bounds` and `setBounds`.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/ios/natives/window_objects.h"
#include "player/movie/geom/srect.h"
#include "vm/gc/gc_member.h"
#include "vm/gc/rc_object.h"

namespace coreplayer {
class CorePlayer;
class EventDispatcherObject;
class View;
}  // namespace coreplayer

namespace ios {

class NativeWindowBase : public QZgc::RCObject, public coreplayer::PlatformWindowMoves {
 public:
  NativeWindowBase(coreplayer::CorePlayer* player, std::unique_ptr<coreplayer::View> view, int32_t value);
  // Clears the references; the View goes with the window unless it was let go before.
  ~NativeWindowBase() noexcept(false) override;

  coreplayer::CorePlayer* corePlayer() const { return player_; }
  coreplayer::View* view() const { return view_.get(); }
  coreplayer::EventDispatcherObject* scriptWindow() const { return scriptWindow_.get(); }
  void setScriptWindow(coreplayer::EventDispatcherObject* window) { scriptWindow_ = window; }
  int32_t value() const { return value_; }
  // Whether the script window wants move reports; nothing on this platform reports window moves.
  void setMoveReports(bool on) override { moveReports_ = on; }
  bool moveReports() const { return moveReports_; }

  // The window's rectangle (left, right, top, bottom), and its setter.
  virtual coreplayer::SRECT bounds() const = 0;
  virtual void setBounds(const coreplayer::SRECT& bounds) {}
  // x and y move the rectangle (the opposite edge keeps the distance); width and height move the right and
  // bottom edges.
  void setX(int32_t x);
  void setY(int32_t y);
  void setWidth(int32_t width);
  void setHeight(int32_t height);

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 protected:
  // Destroys the View now (its display list and player let go of it), ahead of the collector.
  void destroyView();

 private:
  coreplayer::CorePlayer* player_;
  std::unique_ptr<coreplayer::View> view_;
  bool moveReports_ = false;
  QZgc::GCMember<coreplayer::EventDispatcherObject> scriptWindow_;
  int32_t value_;
};

}  // namespace ios
