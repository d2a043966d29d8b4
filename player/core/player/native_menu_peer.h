// The platform's native menus as the script menus see them: a native menu (its bound script menu, its
// parent, its items) and a native menu item (the binding through which it reaches its script item, its
// menu, its submenu, its text). The platform factory (`ComponentFactory::makeNativeMenu`,
// `makeNativeMenuItem`) makes them. This platform shows no native menus: the base classes are the inert
// objects it makes, with no items, no parent, no menu and no submenu, and a text nobody shows.
//
// Native objects are shared: a script menu or item keeps its own, a native menu keeps its items, a native
// item its submenu. The bound script objects are not owned: each unbinds itself when it goes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace korvex {
class ScriptObject;
}  // namespace korvex

namespace coreplayer {

class NativeMenuItemPeer;

// What a native item calls when the user picks it.
class NativeMenuItemBinding {
 public:
  virtual ~NativeMenuItemBinding() = default;
  virtual void select(bool userInitiated) = 0;
};

class NativeMenuPeer {
 public:
  virtual ~NativeMenuPeer() = default;
  korvex::ScriptObject* boundObject() const { return bound_; }
  void bind(korvex::ScriptObject* menu) { bound_ = menu; }
  virtual std::shared_ptr<NativeMenuPeer> parent() { return nullptr; }
  virtual int32_t itemCount() { return 0; }
  virtual std::shared_ptr<NativeMenuItemPeer> itemAt(int32_t index) { return nullptr; }

 private:
  korvex::ScriptObject* bound_ = nullptr;
};

class NativeMenuItemPeer {
 public:
  NativeMenuItemPeer(std::unique_ptr<NativeMenuItemBinding> binding, uint8_t flags)
      : binding_(std::move(binding)), flags_(flags) {}
  virtual ~NativeMenuItemPeer() = default;
  // Null for a native item the platform made on its own.
  NativeMenuItemBinding* binding() const { return binding_.get(); }
  void setBinding(std::unique_ptr<NativeMenuItemBinding> binding) { binding_ = std::move(binding); }
  uint8_t flags() const { return flags_; }
  virtual std::shared_ptr<NativeMenuPeer> menu() { return nullptr; }
  virtual std::shared_ptr<NativeMenuPeer> submenu() { return nullptr; }
  virtual void setText(const std::u16string& text) {}

 private:
  std::unique_ptr<NativeMenuItemBinding> binding_;
  uint8_t flags_;
};

}  // namespace coreplayer
