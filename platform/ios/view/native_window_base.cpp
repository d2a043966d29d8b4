// The native window's base: construction, its references and the geometry setters.
#include "platform/ios/view/native_window_base.h"

#include "natives/events/event_dispatcher_object.h"
#include "natives/events/view/view.h"

namespace ios {

NativeWindowBase::NativeWindowBase(coreplayer::CorePlayer* player, std::unique_ptr<coreplayer::View> view,
                                   int32_t value)
    : player_(player), view_(std::move(view)), value_(value) {}

NativeWindowBase::~NativeWindowBase() noexcept(false) {
  scriptWindow_ = nullptr;
  view_.reset();
  player_ = nullptr;
}

void NativeWindowBase::destroyView() {
  view_.reset();
}

void NativeWindowBase::setX(int32_t x) {
  coreplayer::SRECT r = bounds();
  r.xmax += x - r.xmin;
  r.xmin = x;
  setBounds(r);
}

void NativeWindowBase::setY(int32_t y) {
  coreplayer::SRECT r = bounds();
  r.ymax += y - r.ymin;
  r.ymin = y;
  setBounds(r);
}

void NativeWindowBase::setWidth(int32_t width) {
  coreplayer::SRECT r = bounds();
  r.xmax = r.xmin + width;
  setBounds(r);
}

void NativeWindowBase::setHeight(int32_t height) {
  coreplayer::SRECT r = bounds();
  r.ymax = r.ymin + height;
  setBounds(r);
}

bool NativeWindowBase::gcTrace(QZgc::GC* gc, size_t cursor) {
  scriptWindow_.trace(gc);
  return false;
}

}  // namespace ios
