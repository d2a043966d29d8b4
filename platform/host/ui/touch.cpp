// Touches: locations kept in window coordinates and converted into any view on request, and a per-process
// identity for each finger.
#include "platform/host/ui/touch.h"

#include <algorithm>
#include <atomic>

#include "platform/host/clock.h"
#include "platform/host/ui/view.h"
#include "platform/host/ui/window.h"

namespace host::ui {
namespace {

std::atomic<uint64_t> gNextIdentity{1};

}  // namespace

Touch::Touch(Window* window, CGPoint location, double timestamp, int tapCount)
    : window_(window ? std::static_pointer_cast<Window>(window->weak_from_this().lock()) : nullptr),
      location_(location),
      previousLocation_(location),
      timestamp_(timestamp),
      tapCount_(tapCount),
      identity_(gNextIdentity.fetch_add(1, std::memory_order_relaxed)) {}

double Touch::now() {
  return mediaTime();
}

namespace {

CGPoint fromWindow(const std::weak_ptr<Window>& weakWindow, CGPoint p, const View* view) {
  if (!view) return p;
  std::shared_ptr<Window> window = weakWindow.lock();
  return view->convertPointFromView(p, window.get());
}

}  // namespace

CGPoint Touch::locationInView(const View* view) const {
  return fromWindow(window_, location_, view);
}

CGPoint Touch::previousLocationInView(const View* view) const {
  return fromWindow(window_, previousLocation_, view);
}

void Touch::update(TouchPhase phase, CGPoint location, double timestamp) {
  previousLocation_ = location_;
  location_ = location;
  phase_ = phase;
  timestamp_ = timestamp;
}

TouchSet Event::touchesForView(const View* view) const {
  TouchSet out;
  std::copy_if(touches_.begin(), touches_.end(), std::back_inserter(out),
               [&](const std::shared_ptr<Touch>& t) { return t && t->view().get() == view; });
  return out;
}

}  // namespace host::ui
