// The native halves of NativeMenu and NativeMenuItem (`MenuObject`, `MenuItemObject`), the bases of the
// context menus. Each is bound to a platform native object (player/core/player/native_menu_peer.h), made on
// first use through the core player's platform factory; script objects for the native items and submenus
// the platform reports are made on demand and remembered, so one native object always gives the same script
// object. The menu events ("preparing", "displaying", "select") go item, menu, parent menu, until a listener
// stops them. On this platform the native objects are inert: a menu has no items and no parent.
#pragma once

#include <cstdint>
#include <memory>

#include "natives/events/event_dispatcher_object.h"
#include "vm/core/guarded_list.h"
#include "vm/gc/gc_member.h"

namespace coreplayer {

class CorePlayer;
class EventObject;
class MenuItemObject;
class NativeMenuItemPeer;
class NativeMenuPeer;

class MenuObject : public EventDispatcherObject {
 public:
  MenuObject(korvex::VTable* vtable, korvex::ScriptObject* delegate);
  // Unbinds the native menu (which may outlive this object), then releases the members.
  ~MenuObject() override;

  // ---- virtual operations, in slot order after the dispatcher's
  // The event to this menu's listeners at target, then on to the parent menu unless propagation stopped.
  // True when a listener of this menu prevented the default; false when the player is not live.
  virtual bool dispatchMenuEvent(EventObject* event);
  virtual bool dispatchPreparing();
  virtual bool dispatchDisplaying();
  // A plain event of the type to this menu, then to each of its items until propagation stops.
  virtual bool dispatchToMenuAndItems(korvex::String* type);
  // The first "select" listener added or removed makes the script objects of every item's submenu, all the
  // way down, and marks them prepared; later ones do nothing.
  void onListenerAdded(korvex::String* type) override;
  void onListenerRemoved(korvex::String* type) override;

  // The native menu, made and bound on first use.
  NativeMenuPeer* nativeMenu();
  // The script item of the native item at the index (made and remembered on first use); null without one.
  MenuItemObject* itemAt(int32_t index);
  // The script menu of the native menu's parent, or null.
  MenuObject* parentMenu();
  bool selectListenersPrepared() const { return selectListenersPrepared_; }

  // Binds a native menu the platform made (scriptMenuFor).
  void adoptNativeMenu(std::shared_ptr<NativeMenuPeer> menu);

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  void prepareSelectListeners(korvex::String* type);

  std::shared_ptr<NativeMenuPeer> nativeMenu_;
  bool selectListenersPrepared_ = false;
  korvex::RCList<MenuItemObject> items_;
};

class MenuItemObject : public EventDispatcherObject {
 public:
  MenuItemObject(korvex::VTable* vtable, korvex::ScriptObject* delegate);
  // Unbinds the native item's binding, then releases the members.
  ~MenuItemObject() override;

  // ---- virtual operations, in slot order after the dispatcher's
  // The platform's selection, as an entry into the player: a plain "select" to this item's listeners, then
  // to its menu unless a listener stopped it. True when an item listener prevented the default.
  virtual bool dispatchSelect();
  // A plain event of the type to this item's listeners.
  virtual bool dispatchItemEvent(korvex::String* type);

  // The native item, made and bound on first use (with the text, when one is set).
  NativeMenuItemPeer* nativeItem();
  // The script menu that holds the item, and the item's submenu (remembered); null when there is none.
  MenuObject* menu();
  MenuObject* submenu();

  // Binds a native item the platform made to this item (its binding made when it has none).
  void adoptNativeItem(std::shared_ptr<NativeMenuItemPeer> item);

  // Given to the native item when it is made.
  QZgc::RCMember<korvex::String> text;
  uint8_t flags = 0;
  QZgc::AtomMember data;

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  std::shared_ptr<NativeMenuItemPeer> nativeItem_;
  QZgc::RCMember<korvex::ScriptObject> reserved_;
  QZgc::RCMember<MenuObject> submenu_;
};

// A ContextMenuItem's native half: a menu item whose construction is checked like NativeMenu's (only the
// primordial player makes one), which NativeMenuItem's is not.
class ContextMenuItemObject final : public MenuItemObject {
 public:
  using MenuItemObject::MenuItemObject;
  // The item's own "select" first, then "menuItemSelect" (a ContextMenuEvent whose mouse target is the
  // nearest InteractiveObject at or above the context menu's owner) when someone on the item's path
  // listens. True when a listener of that event prevented the default.
  bool dispatchSelect() override;
};

// The script menu of a native menu, for a context object's toplevel: null for none, its bound menu, else a
// new NativeMenu bound to it.
MenuObject* scriptMenuFor(std::shared_ptr<NativeMenuPeer> menu, korvex::ScriptObject* context);

// The class objects: plain class glue (NativeMenu's construction check is its instance procedure's).
class MenuClass : public korvex::ClassClosure {
 public:
  explicit MenuClass(korvex::VTable* cvtable) : korvex::ClassClosure(cvtable) {}
};
class MenuItemClass : public korvex::ClassClosure {
 public:
  explicit MenuItemClass(korvex::VTable* cvtable) : korvex::ClassClosure(cvtable) {}
};

}  // namespace coreplayer
