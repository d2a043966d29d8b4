// The web view base: the view query and the view-port setter.
#include "platform/ios/glue/platform_web_view.h"

namespace coreplayer {

PlatformWebView::~PlatformWebView() {
  client_ = nullptr;
  core_ = nullptr;
}

View* PlatformWebView::view() const {
  return client_ ? client_->view() : nullptr;
}

void PlatformWebView::setViewPort(const SRECT& r) {
  viewPort_ = r;
  viewPortChanged();
}

}  // namespace coreplayer
