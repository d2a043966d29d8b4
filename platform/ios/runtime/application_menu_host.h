// The application's menu, behind NativeApplication's menu natives: one host per application object
// (`ApplicationObject::menuHost`), made with the player as its owner. `CTApplicationMenuHost` is this
// platform's: the application has no menu, a new one is ignored and no key equivalent is taken.
#pragma once

#include <memory>

#include "vm/gc/gc_object.h"

namespace coreplayer {
class CorePlayer;
class KeyboardEventObject;
class NativeMenuPeer;
}  // namespace coreplayer

namespace ios {

class ApplicationObject;

// A collected object, scanned word by word (it has no tracer).
class ApplicationMenuHost : public QZgc::GCObject {
 public:
  explicit ApplicationMenuHost(coreplayer::CorePlayer* owner) : owner_(owner) {}

  // The application's native menu, or null.
  virtual std::shared_ptr<coreplayer::NativeMenuPeer> getMenu() = 0;
  // The native menu to install, or null.
  virtual void setMenu(coreplayer::NativeMenuPeer* menu) = 0;
  // True when a menu item took the key.
  virtual bool performKeyEquivalent(coreplayer::KeyboardEventObject* event,
                                    ApplicationObject* application) = 0;

  // The object the host was made for.
  coreplayer::CorePlayer* owner() const { return owner_; }

 private:
  coreplayer::CorePlayer* owner_;
};

class CTApplicationMenuHost final : public ApplicationMenuHost {
 public:
  // A host from the owner's collector.
  static CTApplicationMenuHost* create(coreplayer::CorePlayer* owner);

  std::shared_ptr<coreplayer::NativeMenuPeer> getMenu() override { return nullptr; }
  void setMenu(coreplayer::NativeMenuPeer*) override {}
  bool performKeyEquivalent(coreplayer::KeyboardEventObject*, ApplicationObject*) override { return false; }

 private:
  using ApplicationMenuHost::ApplicationMenuHost;
};

}  // namespace ios
