// The native halves of the desktop icons (Icon, and the dock, tray and window icons over InteractiveIcon)
// and the platform icon each one may stand on. Nothing on this platform makes a platform icon for the dock
// or the tray, so their natives (icon_natives.cpp) do nothing and answer null or 0 without one; a window
// icon's platform icon comes from the window code. An icon object owns its platform icon and releases it
// once, when the object is destroyed. Header-only: the platform library's tables size them in every
// executable.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "natives/events/event_dispatcher_object.h"
#include "natives/events/menu_objects.h"
#include "vm/gc/gc_member.h"
#include "vm/lib/array_object.h"

namespace coreplayer {

class NativeMenuPeer;
class SBitmapCore;

// A platform icon's images are bitmap pixel cores. `bitmaps` hands each core over with one reference for
// the caller; `setBitmaps` lends them (the icon takes its own references of those it keeps).
class PlatformIcon {
 public:
  virtual ~PlatformIcon() = default;
  virtual void setBitmaps(const std::vector<SBitmapCore*>& bitmaps) = 0;
  virtual std::vector<SBitmapCore*> bitmaps() = 0;
  virtual int32_t width() = 0;
  virtual int32_t height() = 0;
};

class PlatformTrayIcon : public PlatformIcon {
 public:
  // The tooltip as UTF-8 (empty for none).
  virtual void setTooltip(const std::string& text) = 0;
  virtual void setMenu(NativeMenuPeer* menu) = 0;
};

class PlatformDockIcon : public PlatformIcon {
 public:
  virtual void setMenu(NativeMenuPeer* menu) = 0;
  virtual void bounce(bool critical) = 0;
};

class IconObject : public EventDispatcherObject {
 public:
  IconObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : EventDispatcherObject(vtable, delegate) {}
  ~IconObject() override { platformIcon_.reset(); }

  PlatformIcon* platformIcon() const { return platformIcon_.get(); }
  void setPlatformIcon(std::unique_ptr<PlatformIcon> icon) { platformIcon_ = std::move(icon); }

 private:
  std::unique_ptr<PlatformIcon> platformIcon_;
};

class InteractiveIconObject : public IconObject {
 public:
  using IconObject::IconObject;
};

// The dock's and the tray's icons keep the menu object the script set (its native menu goes to the
// platform icon); the tray icon also keeps its tooltip.
class DockIconObject : public InteractiveIconObject {
 public:
  using InteractiveIconObject::InteractiveIconObject;
  ~DockIconObject() override { menu_ = nullptr; }

  PlatformDockIcon* dockIcon() const { return static_cast<PlatformDockIcon*>(platformIcon()); }
  MenuObject* menu() const { return menu_.get(); }
  void setMenu(MenuObject* menu) { menu_ = menu; }

  bool gcTrace(QZgc::GC* gc, size_t cursor) override {
    InteractiveIconObject::gcTrace(gc, cursor);
    menu_.trace(gc);
    return false;
  }

 private:
  QZgc::RCMember<MenuObject> menu_;
};

class SystemTrayIconObject : public InteractiveIconObject {
 public:
  using InteractiveIconObject::InteractiveIconObject;
  ~SystemTrayIconObject() override {
    menu_ = nullptr;
    tooltip_ = nullptr;
  }

  PlatformTrayIcon* trayIcon() const { return static_cast<PlatformTrayIcon*>(platformIcon()); }
  MenuObject* menu() const { return menu_.get(); }
  void setMenu(MenuObject* menu) { menu_ = menu; }
  korvex::String* tooltip() const { return tooltip_.get(); }
  void setTooltip(korvex::String* text) { tooltip_ = text; }

  bool gcTrace(QZgc::GC* gc, size_t cursor) override {
    InteractiveIconObject::gcTrace(gc, cursor);
    menu_.trace(gc);
    tooltip_.trace(gc);
    return false;
  }

 private:
  QZgc::RCMember<MenuObject> menu_;
  QZgc::RCMember<korvex::String> tooltip_;
};

// A window icon keeps the array the script set, unchanged; its platform icon only hears that it changed.
class WindowIconObject : public InteractiveIconObject {
 public:
  using InteractiveIconObject::InteractiveIconObject;
  ~WindowIconObject() override { bitmaps_ = nullptr; }

  korvex::ArrayObject* bitmaps() const { return bitmaps_.get(); }
  void setBitmaps(korvex::ArrayObject* bitmaps) { bitmaps_ = bitmaps; }

  bool gcTrace(QZgc::GC* gc, size_t cursor) override {
    InteractiveIconObject::gcTrace(gc, cursor);
    bitmaps_.trace(gc);
    return false;
  }

 private:
  QZgc::RCMember<korvex::ArrayObject> bitmaps_;
};

}  // namespace coreplayer
