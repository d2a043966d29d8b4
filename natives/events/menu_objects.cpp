// The menu objects: binding to the platform's native menus and items, the script objects made for what
// the platform reports, and the menu events. A "select" arrives from the platform as an entry into the
// player (through the item's binding); the other events run inside the guard already.
#include "natives/events/menu_objects.h"

#include "natives/events/event_dispatch.h"
#include "natives/events/event_hooks.h"
#include "natives/events/event_object.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/core/player/native_menu_peer.h"
#include "player/core/player/player_parts.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "vm/core/class_closure.h"
#include "vm/core/exceptions.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

namespace ids = scripts_platform_ids;

// Core constant strings.
constexpr int32_t kConstDisplaying = 55;
constexpr int32_t kConstPreparing = 56;
constexpr int32_t kConstSelect = 106;

// The binding a native item holds: the player and the script item it reaches.
class MenuItemBinding final : public NativeMenuItemBinding {
 public:
  MenuItemBinding(CorePlayer* player, MenuItemObject* item) : player_(player), item_(item) {}
  MenuItemObject* item() const { return item_; }
  void unbind() { item_ = nullptr; }

  // The user's pick lets actions that need a user interaction run for the length of the call.
  void select(bool userInitiated) override {
    if (!player_ || !player_->avmCore || !item_) return;
    const bool saved = player_->userGesture;
    if (userInitiated) player_->userGesture = true;
    item_->dispatchSelect();
    if (userInitiated && PlatformGlobals::isLivePlayer(player_)) player_->userGesture = saved;
  }

 private:
  CorePlayer* player_;
  MenuItemObject* item_;
};

MenuItemBinding* bindingOf(NativeMenuItemPeer* item) {
  return item ? dynamic_cast<MenuItemBinding*>(item->binding()) : nullptr;
}

// Runs `work` inside a script exception frame; an error is reported as uncaught for `source` and the
// answer is false.
template <typename Work>
bool guarded(EventDispatcherObject* source, Work&& work) {
  PlayerAvmCore* core = playerCoreOf(source);
  korvex::ExceptionFrame frame(core, korvex::ExceptionFrame::kReportUncaught);
  try {
    const bool result = work(core);
    frame.endTry();
    return result;
  } catch (const korvex::ScriptThrow& thrown) {
    frame.beginCatch();
    core->reportUncaughtExceptionFrom(thrown.exception, source);
    return false;
  }
}

EventObject* plainEvent(PlayerAvmCore* core, korvex::String* type) {
  const korvex::Atom args[3] = {type->toAtom(), korvex::kFalseAtom, korvex::kFalseAtom};
  return constructEvent(static_cast<PlayerToplevel*>(core->toplevel()), ids::kClass_Event, 3, args);
}

// A plain event of the type delivered to the dispatcher's own listeners; the default-prevented flag.
bool deliverPlain(EventDispatcherObject* dispatcher, PlayerAvmCore* core, korvex::String* type,
                  EventObject** made) {
  EventObject* event = plainEvent(core, type);
  if (made) *made = event;
  if (!event || !willTriggerFor(dispatcher, type, false)) return false;
  PropagationChain chain(core->gc());
  dispatcher->propagateEvent(event, chain);
  return event->isDefaultPrevented();
}

// A new script object of a platform class, constructed with the arguments in the context's toplevel.
korvex::ScriptObject* constructPlatform(korvex::ScriptObject* context, int32_t classIndex, int32_t argc,
                                        korvex::Atom* args) {
  auto* toplevel = static_cast<PlayerToplevel*>(context->toplevel());
  korvex::ClassClosure* cls = toplevel->platformClass(classIndex);
  if (!cls) return nullptr;
  args[0] = cls->toAtom();
  korvex::Atom made = cls->construct(argc, args);
  return korvex::isObject(made) ? reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(made))
                                : nullptr;
}

// The script item of a native item, made (and bound to the native item) when it has none; `created` tells.
MenuItemObject* scriptItemFor(std::shared_ptr<NativeMenuItemPeer> native, korvex::ScriptObject* context,
                              bool* created) {
  *created = false;
  if (MenuItemBinding* binding = bindingOf(native.get()); binding && binding->item()) return binding->item();
  *created = true;
  korvex::Atom args[3] = {0, korvex::kNullObjectAtom, korvex::kFalseAtom};
  auto* item = static_cast<MenuItemObject*>(constructPlatform(context, ids::kClass_NativeMenuItem, 2, args));
  if (item) item->adoptNativeItem(std::move(native));
  return item;
}

}  // namespace

// ---- MenuObject

MenuObject::MenuObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate), items_(vtable->toplevel()->core()->gc(), 8) {}

MenuObject::~MenuObject() {
  if (nativeMenu_ && nativeMenu_->boundObject() == this) nativeMenu_->bind(nullptr);
}

NativeMenuPeer* MenuObject::nativeMenu() {
  if (!nativeMenu_)
    adoptNativeMenu(
        componentFactoryOf(playerCoreOf(this)->player()).makeNativeMenu(playerCoreOf(this)->player()));
  return nativeMenu_.get();
}

void MenuObject::adoptNativeMenu(std::shared_ptr<NativeMenuPeer> menu) {
  nativeMenu_ = std::move(menu);
  if (nativeMenu_) nativeMenu_->bind(this);
}

MenuItemObject* MenuObject::itemAt(int32_t index) {
  NativeMenuPeer* native = nativeMenu();
  std::shared_ptr<NativeMenuItemPeer> nativeItem = native ? native->itemAt(index) : nullptr;
  if (!nativeItem || index < 0) return nullptr;
  bool created = false;
  MenuItemObject* item = scriptItemFor(std::move(nativeItem), this, &created);
  if (item && created) {
    if (uint32_t(index) >= items_.length()) items_.setLength(uint32_t(index) + 1);
    items_.set(uint32_t(index), item);
  }
  return item;
}

MenuObject* MenuObject::parentMenu() {
  NativeMenuPeer* native = nativeMenu();
  std::shared_ptr<NativeMenuPeer> parent = native ? native->parent() : nullptr;
  return parent ? static_cast<MenuObject*>(parent->boundObject()) : nullptr;
}

void MenuObject::onListenerAdded(korvex::String* type) {
  prepareSelectListeners(type);
}

void MenuObject::onListenerRemoved(korvex::String* type) {
  prepareSelectListeners(type);
}

void MenuObject::prepareSelectListeners(korvex::String* type) {
  if (selectListenersPrepared_ || !type) return;
  PlayerAvmCore* core = playerCoreOf(this);
  if (!type->equals(core->constantString(kConstSelect))) return;
  // Set first: a submenu that holds this menu again ends the walk here.
  selectListenersPrepared_ = true;
  NativeMenuPeer* native = nativeMenu();
  const int32_t count = native ? native->itemCount() : 0;
  for (int32_t i = 0; i < count; i++) {
    MenuItemObject* item = itemAt(i);
    if (MenuObject* sub = item ? item->submenu() : nullptr) sub->prepareSelectListeners(type);
  }
}

bool MenuObject::dispatchMenuEvent(EventObject* event) {
  PlayerAvmCore* core = playerCoreOf(this);
  if (!isPlayerLive(core)) return false;
  const bool prevented = guarded(this, [&](PlayerAvmCore* c) {
    if (!event || !willTriggerFor(this, event->type(), false)) return false;
    event->setCurrentTarget(this);
    invokeListeners(event, c, false);
    return event->isDefaultPrevented();
  });
  MenuObject* parent = parentMenu();
  if (parent && event && !event->propagationStopped()) parent->dispatchMenuEvent(event);
  return prevented;
}

bool MenuObject::dispatchToMenuAndItems(korvex::String* type) {
  PlayerAvmCore* core = playerCoreOf(this);
  if (!isPlayerLive(core) || !type) return false;
  return guarded(this, [&](PlayerAvmCore* c) {
    EventObject* event = nullptr;
    const bool prevented = deliverPlain(this, c, c->internString(type), &event);
    NativeMenuPeer* native = nativeMenu();
    for (int32_t i = 0; event && native && i < native->itemCount() && !event->propagationStopped(); i++)
      if (MenuItemObject* item = itemAt(i)) item->dispatchItemEvent(type);
    return prevented;
  });
}

bool MenuObject::dispatchPreparing() {
  return dispatchToMenuAndItems(playerCoreOf(this)->constantString(kConstPreparing));
}

bool MenuObject::dispatchDisplaying() {
  return dispatchToMenuAndItems(playerCoreOf(this)->constantString(kConstDisplaying));
}

bool MenuObject::gcTrace(QZgc::GC* gc, size_t cursor) {
  EventDispatcherObject::gcTrace(gc, cursor);
  items_.gcTrace(gc);
  return false;
}

MenuObject* scriptMenuFor(std::shared_ptr<NativeMenuPeer> menu, korvex::ScriptObject* context) {
  if (!menu) return nullptr;
  if (auto* bound = static_cast<MenuObject*>(menu->boundObject())) return bound;
  korvex::Atom args[1] = {0};
  auto* made = static_cast<MenuObject*>(constructPlatform(context, ids::kClass_NativeMenu, 0, args));
  if (made) made->adoptNativeMenu(std::move(menu));
  return made;
}

// ---- MenuItemObject

MenuItemObject::MenuItemObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {}

MenuItemObject::~MenuItemObject() {
  MenuItemBinding* binding = bindingOf(nativeItem_.get());
  if (binding && binding->item() == this) binding->unbind();
}

NativeMenuItemPeer* MenuItemObject::nativeItem() {
  if (nativeItem_) return nativeItem_.get();
  CorePlayer* player = playerCoreOf(this)->player();
  nativeItem_ = componentFactoryOf(player).makeNativeMenuItem(
      player, std::make_unique<MenuItemBinding>(player, this), flags);
  if (nativeItem_ && text) {
    korvex::String* t = text.get();
    std::u16string units(size_t(t->length()), u'\0');
    for (int32_t i = 0; i < t->length(); i++) units[size_t(i)] = char16_t(t->charAt(i));
    nativeItem_->setText(units);
  }
  return nativeItem_.get();
}

void MenuItemObject::adoptNativeItem(std::shared_ptr<NativeMenuItemPeer> item) {
  nativeItem_ = std::move(item);
  if (!nativeItem_) return;
  if (MenuItemBinding* binding = bindingOf(nativeItem_.get())) binding->unbind();
  nativeItem_->setBinding(std::make_unique<MenuItemBinding>(playerCoreOf(this)->player(), this));
}

MenuObject* MenuItemObject::menu() {
  NativeMenuItemPeer* native = nativeItem();
  return native ? scriptMenuFor(native->menu(), this) : nullptr;
}

MenuObject* MenuItemObject::submenu() {
  NativeMenuItemPeer* native = nativeItem();
  std::shared_ptr<NativeMenuPeer> sub = native ? native->submenu() : nullptr;
  if (!sub) return nullptr;
  MenuObject* menu = scriptMenuFor(std::move(sub), this);
  if (menu != submenu_.get()) submenu_ = menu;
  return menu;
}

bool MenuItemObject::dispatchSelect() {
  PlayerAvmCore* core = playerCoreOf(this);
  if (!isPlayerLive(core)) return false;
  CorePlayer* player = core->player();
  bool prevented = false;
  // An entry from the platform: the guard refuses it while the player closes (the close then runs) or the
  // heap aborts.
  player->enter([&] {
    prevented = guarded(this, [&](PlayerAvmCore* c) {
      korvex::String* type = c->constantString(kConstSelect);
      EventObject* event = plainEvent(c, type);
      if (!event) return false;
      bool result = false;
      if (willTriggerFor(this, type, false)) {
        PropagationChain chain(c->gc());
        propagateEvent(event, chain);
        result = event->isDefaultPrevented();
      } else {
        event->setTarget(target());
      }
      MenuObject* holder = menu();
      if (holder && !event->propagationStopped()) holder->dispatchMenuEvent(event);
      return result;
    });
  });
  return prevented;
}

namespace {

// The nearest InteractiveObject at or above the display object (null when there is none).
korvex::ScriptObject* nearestInteractive(PlayerAvmCore* core, korvex::ScriptObject* displayObject) {
  DisplayPath& display = *eventHooksOf(core).display;
  korvex::ClassClosure* interactive =
      static_cast<PlayerToplevel*>(core->toplevel())->platformClass(ids::kClass_InteractiveObject);
  if (!interactive || !displayObject) return nullptr;
  SObject* node = display.nodeOf(displayObject);
  korvex::ScriptObject* candidate = displayObject;
  while (candidate && !interactive->isType(candidate->toAtom())) {
    node = node ? display.parentOf(node) : nullptr;
    candidate = node ? display.scriptObjectOf(node) : nullptr;
  }
  return candidate;
}

}  // namespace

bool ContextMenuItemObject::dispatchSelect() {
  PlayerAvmCore* core = playerCoreOf(this);
  if (!isPlayerLive(core)) return false;
  MenuItemObject::dispatchSelect();
  if (!isPlayerLive(core)) return false;
  CorePlayer* player = core->player();
  bool prevented = false;
  player->enter([&] {
    prevented = guarded(this, [&](PlayerAvmCore* c) {
      korvex::String* type = c->internConstantString("menuItemSelect");
      auto* owner = static_cast<korvex::ScriptObject*>(player->contextMenuOwner);
      korvex::ScriptObject* mouseTarget = nearestInteractive(c, owner);
      // The event holds InteractiveObjects only: an owner of another kind is given as none.
      const korvex::Atom args[5] = {type->toAtom(), korvex::kFalseAtom, korvex::kFalseAtom,
                                    objectOrNull(mouseTarget),
                                    objectOrNull(mouseTarget == owner ? owner : nullptr)};
      EventObject* event =
          constructEvent(static_cast<PlayerToplevel*>(c->toplevel()), ids::kClass_ContextMenuEvent, 5, args);
      if (!event || !willTriggerFor(this, type, false)) return false;
      PropagationChain chain(c->gc());
      propagateEvent(event, chain);
      return event->isDefaultPrevented();
    });
  });
  return prevented;
}

bool MenuItemObject::dispatchItemEvent(korvex::String* type) {
  PlayerAvmCore* core = playerCoreOf(this);
  if (!isPlayerLive(core) || !type) return false;
  return guarded(this,
                 [&](PlayerAvmCore* c) { return deliverPlain(this, c, c->internString(type), nullptr); });
}

bool MenuItemObject::gcTrace(QZgc::GC* gc, size_t cursor) {
  EventDispatcherObject::gcTrace(gc, cursor);
  text.trace(gc);
  data.trace(gc);
  reserved_.trace(gc);
  submenu_.trace(gc);
  return false;
}

}  // namespace coreplayer
