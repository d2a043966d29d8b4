// The responder chain's orientation and full-screen answers; see orientation_chaining.h.
#include "platform/ios/view/orientation_chaining.h"

#include "platform/host/ui/responder.h"

namespace ios {

namespace {

// The first responder from `responder` on (itself included) that keeps the state, or null at the chain's
// end. The chain is the view tree's, so it ends.
OrientationResponder* keeper(const host::ui::Responder* responder) {
  for (const host::ui::Responder* r = responder; r; r = r->nextResponder()) {
    if (auto* k = dynamic_cast<OrientationResponder*>(const_cast<host::ui::Responder*>(r))) return k;
  }
  return nullptr;
}

}  // namespace

long orientation(const host::ui::Responder* responder) {
  const OrientationResponder* k = keeper(responder);
  return k ? k->orientation() : 0;
}

long pendingOrientation(const host::ui::Responder* responder) {
  const OrientationResponder* k = keeper(responder);
  return k ? k->pendingOrientation() : 0;
}

void setOrientation(host::ui::Responder* responder, long value) {
  if (OrientationResponder* k = keeper(responder)) k->setOrientation(value);
}

bool autoOrients(const host::ui::Responder* responder) {
  const OrientationResponder* k = keeper(responder);
  return k && k->autoOrients();
}

void setAutoOrients(host::ui::Responder* responder, bool value) {
  if (OrientationResponder* k = keeper(responder)) k->setAutoOrients(value);
}

long aspectRatio(const host::ui::Responder* responder) {
  const OrientationResponder* k = keeper(responder);
  return k ? k->aspectRatio() : kAspectRatioAny;
}

void setAspectRatio(host::ui::Responder* responder, long value) {
  if (OrientationResponder* k = keeper(responder)) k->setAspectRatio(value);
}

bool isReorienting(const host::ui::Responder* responder) {
  const OrientationResponder* k = keeper(responder);
  return k && k->isReorienting();
}

bool isFullScreen(const host::ui::Responder* responder) {
  const OrientationResponder* k = keeper(responder);
  return k && k->isFullScreen();
}

void setFullScreen(host::ui::Responder* responder, bool value) {
  if (OrientationResponder* k = keeper(responder)) k->setFullScreen(value);
}

}  // namespace ios
