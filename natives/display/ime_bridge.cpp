// The IME bridge: the player's text input reaches the script IME client (an IIMEClient that an
// "imeStartComposition" listener handed the View) through these operations of InteractiveObject. Every call
// into the client runs in its own exception frame: what the client throws is dropped and the operation
// answers as for a failure, so nothing a client does escapes into the platform's text input.
#include <algorithm>

#include "natives/display/display_units.h"
#include "natives/display/interactive_object.h"
#include "natives/events/event_dispatch.h"
#include "natives/events/view/view.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/avm/script_owners.h"
#include "scripts/platform/geom/geom_support.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "vm/core/exceptions.h"
#include "vm/core/multiname.h"
#include "vm/lib/vector_class.h"
#include "vm/lib/vector_object.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

namespace ids = scripts_platform_ids;
using korvex::Atom;

constexpr int32_t kConstImeStartComposition = 31;
constexpr int32_t kConstTextInput = 113;

// Re-entry guards of the two text-input dispatches (main thread only).
bool textInputRunning = false;
bool confirmationInputRunning = false;

struct RunningFlag {
  explicit RunningFlag(bool& f) : flag(f) { flag = true; }
  ~RunningFlag() { flag = false; }
  bool& flag;
};

// Runs `work` in an exception frame whose catch drops the exception; false when something was thrown.
template <typename Work>
bool dropping(PlayerAvmCore* core, Work&& work) {
  korvex::ExceptionFrame frame(core, korvex::ExceptionFrame::kHandle);
  try {
    work();
    frame.endTry();
    return true;
  } catch (const korvex::ScriptThrow&) {
    frame.beginCatch();
    return false;
  }
}

// The client's member `name` called with the arguments, or read when it is a property.
class Client {
 public:
  Client(PlayerAvmCore* core, korvex::ScriptObject* client) : core_(core), client_(client) {}
  Atom call(const char* name, std::initializer_list<Atom> args) {
    Atom argv[8] = {client_->toAtom()};
    int32_t argc = 0;
    for (Atom a : args) argv[++argc] = a;
    korvex::Multiname m(core_->findPublicNamespace(), core_->internConstantString(name));
    return core_->toplevel()->callProperty(client_->toAtom(), m, argc, argv);
  }
  Atom get(const char* name) {
    return core_->toplevel()->getPublicProperty(client_, core_->internConstantString(name));
  }
  int32_t getInt(const char* name) { return korvex::AvmCore::toInt32(get(name)); }

 private:
  PlayerAvmCore* core_;
  korvex::ScriptObject* client_;
};

Atom stringAtom(korvex::String* s) {
  return s ? s->toAtom() : korvex::kNullStringAtom;
}

// A "textInput" TextEvent with the text along the object's path (bubbling, cancelable, no key data).
bool dispatchTextInputEvent(EventDispatcherObject* dispatcher, korvex::String* text) {
  korvex::String* type = playerCoreOf(dispatcher)->constantString(kConstTextInput);
  return dispatcher->dispatchTextEventWithKeyData(type, true, true, text, nullptr);
}

// The View's client; without one, first asked for through "imeStartComposition". `v` follows the View.
korvex::ScriptObject* clientAskingForOne(InteractiveObject* object, View*& v) {
  if (korvex::ScriptObject* client = v->imeClient()) return client;
  // An "imeStartComposition" listener may hand the View a client; it may also have dropped the View with
  // its window.
  object->dispatchIMEStartComposition();
  v = object->view();
  return v ? v->imeClient() : nullptr;
}

}  // namespace

bool InteractiveObject::dispatchTextInput(korvex::String* text) {
  if (textInputRunning) return false;
  RunningFlag running(textInputRunning);
  return dispatchTextInputEvent(this, text);
}

void InteractiveObject::imeUpdateComposition(korvex::String* text, int32_t start, int32_t end) {
  View* v = view();
  if (!v || v->hasIMEComposition(false)) return;
  korvex::ScriptObject* client = clientAskingForOne(this, v);
  // Still without a client the platform's input method has nobody to compose for.
  if (!client) {
    if (v) v->setIMEEnabled(false);
    return;
  }
  PlayerAvmCore* core = coreOf(this);
  dropping(core, [&] {
    // The client's declared parameter is a Vector of CompositionAttributeRange: an Array would fail its
    // coercion, and no composition with clauses would ever reach the client.
    Atom clauses = korvex::kNullObjectAtom;
    auto* toplevel = static_cast<PlayerToplevel*>(core->toplevel());
    korvex::ClassClosure* cls = toplevel->platformClass(ids::kClass_CompositionAttributeRange);
    if (!v->compositionClauses.empty() && cls) {
      korvex::VectorObject* list =
          korvex::VectorClass::newVector(toplevel, cls, uint32_t(v->compositionClauses.size()));
      for (size_t i = 0; i < v->compositionClauses.size(); i++) {
        const View::CompositionClause& c = v->compositionClauses[i];
        // A clause that cannot be made stays null; the others still go.
        dropping(core, [&] {
          Atom argv[5] = {cls->toAtom(), korvex::intToAtom(c.start), korvex::intToAtom(c.end),
                          korvex::booleanAtom(c.selected), korvex::booleanAtom(c.converted)};
          list->setUintProperty(uint32_t(i), cls->construct(4, argv));
        });
      }
      clauses = list->toAtom();
    }
    RunningFlag pending(v->imeStartPending);
    Client(core, client)
        .call("updateComposition",
              {stringAtom(text), clauses, korvex::intToAtom(start), korvex::intToAtom(end)});
  });
}

void InteractiveObject::imeConfirmComposition(korvex::String* text, bool preserveSelection) {
  if (confirmationInputRunning) return;
  View* v = view();
  korvex::ScriptObject* client = v ? v->imeClient() : nullptr;
  if (!client) return;
  PlayerAvmCore* core = coreOf(this);
  const bool confirmed = dropping(core, [&] {
    Client(core, client)
        .call("confirmComposition", {stringAtom(text), korvex::booleanAtom(preserveSelection)});
  });
  if (confirmed) {
    RunningFlag running(confirmationInputRunning);
    dispatchTextInputEvent(this, text);
  }
  // The text input's listeners may have dropped the View with its window.
  if (View* after = view()) after->setImeClient(nullptr);
}

bool InteractiveObject::imeGetTextBounds(int32_t start, int32_t end, SRECT* bounds) {
  View* v = view();
  korvex::ScriptObject* client = v ? v->imeClient() : nullptr;
  if (!client) return false;
  PlayerAvmCore* core = coreOf(this);
  bool answered = false;
  dropping(core, [&] {
    Atom r = Client(core, client).call("getTextBounds", {korvex::intToAtom(start), korvex::intToAtom(end)});
    auto* toplevel = static_cast<PlayerToplevel*>(core->toplevel());
    auto* rect = korvex::isObject(r) && !korvex::isNullOrUndefined(r)
                     ? reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(r))
                     : nullptr;
    if (!rect || !isInstanceOf(toplevel, ids::kClass_Rectangle, rect)) return;
    const double* f = scripts_platform::geom::fields(rect);
    *bounds = rectangleToIntRect(f[0], f[1], f[2], f[3]);
    answered = true;
  });
  return answered;
}

bool InteractiveObject::imeGetCompositionRange(int32_t* start, int32_t* end) {
  *start = *end = -1;
  View* v = view();
  korvex::ScriptObject* client = v ? v->imeClient() : nullptr;
  if (!client) return false;
  PlayerAvmCore* core = coreOf(this);
  const bool read = dropping(core, [&] {
    Client c(core, client);
    *start = c.getInt("compositionStartIndex");
    *end = c.getInt("compositionEndIndex");
  });
  if (!read) *start = *end = -1;
  return read && *start >= 0 && *start < *end;
}

bool InteractiveObject::imeIsVerticalLayout() {
  View* v = view();
  korvex::ScriptObject* client = v ? v->imeClient() : nullptr;
  if (!client) return false;
  PlayerAvmCore* core = coreOf(this);
  bool vertical = false;
  dropping(core, [&] { vertical = Client(core, client).get("verticalTextLayout") != korvex::kFalseAtom; });
  return vertical;
}

bool InteractiveObject::imeGetSelection(int32_t* low, int32_t* high, bool* hasClient) {
  *low = *high = -1;
  *hasClient = false;
  View* v = view();
  if (!v || v->hasIMEComposition(false)) return false;
  korvex::ScriptObject* client = clientAskingForOne(this, v);
  if (!client) return false;
  *hasClient = true;
  PlayerAvmCore* core = coreOf(this);
  int32_t anchor = -1, active = -1;
  const bool read = dropping(core, [&] {
    Client c(core, client);
    anchor = c.getInt("selectionAnchorIndex");
    active = c.getInt("selectionActiveIndex");
  });
  if (!read) return false;
  *low = std::min(anchor, active);
  *high = std::max(anchor, active);
  return *high >= *low && *low >= 0;
}

void InteractiveObject::imeSelectRange(int32_t anchor, int32_t active) {
  View* v = view();
  korvex::ScriptObject* client = v ? v->imeClient() : nullptr;
  if (!client) return;
  PlayerAvmCore* core = coreOf(this);
  dropping(core, [&] {
    Client(core, client).call("selectRange", {korvex::intToAtom(anchor), korvex::intToAtom(active)});
  });
}

bool InteractiveObject::imeGetTextInRange(int32_t start, int32_t end, std::u16string* text) {
  View* v = view();
  korvex::ScriptObject* client = v ? v->imeClient() : nullptr;
  if (!client) return false;
  PlayerAvmCore* core = coreOf(this);
  text->clear();
  dropping(core, [&] {
    Atom r = Client(core, client).call("getTextInRange", {korvex::intToAtom(start), korvex::intToAtom(end)});
    if (!korvex::isString(r)) return;
    korvex::String* s = core->atomToString(r);
    for (int32_t i = 0; s && i < s->length(); i++) text->push_back(char16_t(s->charAt(i)));
  });
  if (!text->empty()) return true;
  if (View* after = view()) after->setImeClient(nullptr);
  return false;
}

bool InteractiveObject::imeHasStartListener() {
  if (!view()) return false;
  return willTriggerFor(this, coreOf(this)->constantString(kConstImeStartComposition), false);
}

}  // namespace coreplayer
