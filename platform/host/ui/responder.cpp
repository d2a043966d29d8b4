// The default touch handling of a responder: up the chain.
#include "platform/host/ui/responder.h"

namespace host::ui {

Responder::~Responder() = default;

void Responder::touchesBegan(const TouchSet& touches, const Event& event) {
  if (Responder* next = nextResponder()) next->touchesBegan(touches, event);
}
void Responder::touchesMoved(const TouchSet& touches, const Event& event) {
  if (Responder* next = nextResponder()) next->touchesMoved(touches, event);
}
void Responder::touchesEnded(const TouchSet& touches, const Event& event) {
  if (Responder* next = nextResponder()) next->touchesEnded(touches, event);
}
void Responder::touchesCancelled(const TouchSet& touches, const Event& event) {
  if (Responder* next = nextResponder()) next->touchesCancelled(touches, event);
}

}  // namespace host::ui
