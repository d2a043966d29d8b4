// The menu objects over a platform whose native menus have items (the platform of this system has none:
// its inert menus are the default of the player's factory): the preparation of the submenus for "select"
// listeners, the way of a selection from the platform (item, then its menu), the construction check of
// NativeMenu in a player that is not the primordial one, a context menu item's "menuItemSelect", and
// Trace's class object.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "natives/events/menu_objects.h"
#include "natives/events/trace_class.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/core/player/native_menu_peer.h"
#include "player/core/player/player_parts.h"
#include "player/movie/timeline/script_player.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "tests/natives/support/natives_world.h"
#include "tests/support/platform_movie.h"
#include "vm/exec/aot_method_frame.h"

namespace natives_testing {
namespace {

namespace ids = scripts_platform_ids;
using coreplayer::MenuItemObject;
using coreplayer::MenuObject;
using coreplayer::NativeMenuItemPeer;
using coreplayer::NativeMenuPeer;

// A platform's native menu with items, some of which open submenus.
class FakeMenu : public NativeMenuPeer {
 public:
  int32_t itemCount() override { return int32_t(items.size()); }
  std::shared_ptr<NativeMenuItemPeer> itemAt(int32_t index) override {
    return index >= 0 && index < itemCount() ? items[size_t(index)] : nullptr;
  }
  std::shared_ptr<NativeMenuPeer> parent() override { return parentMenu.lock(); }
  std::vector<std::shared_ptr<NativeMenuItemPeer>> items;
  std::weak_ptr<NativeMenuPeer> parentMenu;
};

class FakeItem : public NativeMenuItemPeer {
 public:
  FakeItem() : NativeMenuItemPeer(nullptr, 0) {}
  std::shared_ptr<NativeMenuPeer> menu() override { return owner.lock(); }
  std::shared_ptr<NativeMenuPeer> submenu() override { return sub; }
  std::weak_ptr<NativeMenuPeer> owner;
  std::shared_ptr<NativeMenuPeer> sub;
};

// Hands out the prepared menu to the next script menu that asks for its native menu.
class MenuFactory : public coreplayer::ComponentFactory {
 public:
  std::shared_ptr<NativeMenuPeer> makeNativeMenu(coreplayer::CorePlayer* player) override {
    if (next) return std::move(next);
    return ComponentFactory::makeNativeMenu(player);
  }
  std::shared_ptr<NativeMenuPeer> next;
};

std::shared_ptr<FakeItem> addItem(const std::shared_ptr<FakeMenu>& menu) {
  auto item = std::make_shared<FakeItem>();
  item->owner = menu;
  menu->items.push_back(item);
  return item;
}

class MenuObjectsTest : public NativesWorld {
 protected:
  void SetUp() override {
    NativesWorld::SetUp();
    auto made = std::make_unique<MenuFactory>();
    factory = made.get();
    player->setComponentFactory(std::move(made));
  }

  // A NativeMenu whose native menu is `native` (the inert one when null), kept in slot `slot`.
  MenuObject* newMenu(std::shared_ptr<NativeMenuPeer> native, size_t slot) {
    factory->next = std::move(native);
    auto* menu = static_cast<MenuObject*>(object(construct(platformClass(ids::kClass_NativeMenu))));
    keep[slot] = menu;
    menu->nativeMenu();
    return menu;
  }
  Atom listener(const char* name, size_t slot) {
    Atom l = newListener(name);
    keep[slot] = object(l);
    return handlerOf(l);
  }

  MenuFactory* factory = nullptr;
};

TEST_F(MenuObjectsTest, TheFirstSelectListenerPreparesTheSubmenusOnceAndAMenuWithoutItemsOnlyMarksIt) {
  run([&] {
    countAllocations();
    MenuObject* inert = newMenu(nullptr, 2);
    add(inert->toAtom(), "select", listener("a", 3));
    EXPECT_TRUE(inert->selectListenersPrepared());
    EXPECT_EQ(constructed(platformClass(ids::kClass_NativeMenuItem)), 0);

    // Two items, the second opening a submenu of one item.
    auto top = std::make_shared<FakeMenu>();
    addItem(top);
    auto opener = addItem(top);
    auto sub = std::make_shared<FakeMenu>();
    sub->parentMenu = top;
    addItem(sub);
    opener->sub = sub;
    MenuObject* menu = newMenu(top, 4);
    add(menu->toAtom(), "change", listener("b", 5));
    EXPECT_FALSE(menu->selectListenersPrepared()) << "only select listeners prepare";
    countAllocations();
    add(menu->toAtom(), "select", listener("c", 6));
    EXPECT_TRUE(menu->selectListenersPrepared());
    EXPECT_EQ(constructed(platformClass(ids::kClass_NativeMenuItem)), 3) << "both items and the submenu's";
    EXPECT_EQ(constructed(platformClass(ids::kClass_NativeMenu)), 1) << "the submenu";
    EXPECT_EQ(menu->itemAt(1)->submenu()->parentMenu(), menu);
    EXPECT_EQ(menu->itemAt(0), menu->itemAt(0)) << "one native item, one script item";

    countAllocations();
    add(menu->toAtom(), "select", listener("d", 7));
    remove(menu->toAtom(), "select", handlerOf(static_cast<korvex::ScriptObject*>(keep[7])->toAtom()));
    EXPECT_EQ(constructed(platformClass(ids::kClass_NativeMenuItem)), 0);
    EXPECT_EQ(constructed(platformClass(ids::kClass_NativeMenu)), 0);
  });
}

TEST_F(MenuObjectsTest, ASelectionGoesFromTheItemToItsMenusUnlessTheItemStopsIt) {
  run([&] {
    auto top = std::make_shared<FakeMenu>();
    auto sub = std::make_shared<FakeMenu>();
    sub->parentMenu = top;
    auto opener = addItem(top);
    opener->sub = sub;
    auto picked = addItem(sub);
    MenuObject* menu = newMenu(top, 2);
    MenuObject* submenu = menu->itemAt(0)->submenu();
    keep[3] = submenu;
    MenuItemObject* item = submenu->itemAt(0);
    keep[4] = item;
    ASSERT_TRUE(submenu && item);

    std::vector<korvex::ScriptObject*> targets;
    bool userAction = false;
    actions["menu"] = [&](coreplayer::EventObject* e) {
      targets.push_back(e->target());
      userAction = player->userGesture;
    };
    actions["sub"] = [&](coreplayer::EventObject* e) { targets.push_back(e->target()); };
    add(menu->toAtom(), "select", listener("menu", 5));
    add(submenu->toAtom(), "select", listener("sub", 6));

    // No listener on the item: the event still travels, with the item as its target.
    picked->binding()->select(true);
    EXPECT_EQ(names(), (std::vector<std::string>{"sub", "menu"}));
    EXPECT_EQ(targets, (std::vector<korvex::ScriptObject*>{item, item}));
    EXPECT_TRUE(userAction) << "a user's pick allows user actions meanwhile";
    EXPECT_FALSE(player->userGesture);

    log.clear();
    actions["item"] = [](coreplayer::EventObject* e) { e->stopPropagation_ = 1; };
    add(item->toAtom(), "select", listener("item", 7));
    picked->binding()->select(false);
    EXPECT_EQ(names(), (std::vector<std::string>{"item"}));

    // A menu listener that stops the event keeps it from the parent menu.
    log.clear();
    remove(item->toAtom(), "select", handlerOf(static_cast<korvex::ScriptObject*>(keep[7])->toAtom()));
    actions["sub"] = [](coreplayer::EventObject* e) { e->stopPropagation_ = 1; };
    picked->binding()->select(false);
    EXPECT_EQ(names(), (std::vector<std::string>{"sub"}));
  });
}

TEST_F(MenuObjectsTest, TheMenusAndTheContextItemNeedThePrimordialPlayerANativeItemDoesNot) {
  // The menus and the context menu's item are checked; a native item is not.
  const int32_t checked[] = {ids::kClass_NativeMenu, ids::kClass_ContextMenu, ids::kClass_ContextMenuItem};
  // The item takes its caption; the menus take nothing.
  auto make = [&](int32_t cls) {
    return cls == ids::kClass_ContextMenuItem ? construct(toplevel->platformClass(cls), {str("caption")})
                                              : construct(toplevel->platformClass(cls));
  };
  run([&] {
    for (int32_t cls : checked)
      EXPECT_EQ(errorOf([&] { keep[2] = object(make(cls)); }), -1) << cls << ": " << text(thrown);
  });
  // A worker's player: a child of this one, with a core of its own.
  tarro::testing::TestPlayer* worker = world.makePlayer(player);
  ASSERT_NE(worker, nullptr);
  worker->enter([&] {
    auto* saved = core;
    auto* savedToplevel = toplevel;
    core = tarro::support::bootPlatformCore<CapturingCore>(worker);
    toplevel = core->toplevel();
    for (int32_t cls : checked) {
      EXPECT_EQ(errorOf([&] { make(cls); }), 3731) << cls;
      EXPECT_TRUE(toplevel->builtinClass(korvex::kIllegalOperationErrorClassIndex)->isType(thrown));
    }
    EXPECT_EQ(errorOf([&] { construct(toplevel->platformClass(ids::kClass_NativeMenuItem)); }), -1);
    core = saved;
    toplevel = savedToplevel;
  });
  tarro::testing::TestPlayerWorld::destroyPlayer(worker);
}

// A context menu's item picked: its own "select" first, then "menuItemSelect" (a ContextMenuEvent whose
// mouse target is the nearest InteractiveObject at or above the menu's owner, here the Sprite around a
// Shape) when it has a listener; without one nothing more is dispatched and the answer is false.
TEST_F(MenuObjectsTest, AContextItemPickedSendsMenuItemSelectToItsListeners) {
  run([&] {
    // As the root movie's code: display objects are made in a security context.
    auto* code = coreplayer::PlayerCodeContext::create(core->gc(), core->domainEnvOfMovie(movie), movie,
                                                       movie->securityContext.get());
    korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(code));
    Atom sprite = 0, shape = 0;
    ASSERT_EQ(errorOf([&] {
                sprite = construct(toplevel->platformClass(ids::kClass_Sprite));
                keep[2] = object(sprite);
                shape = construct(toplevel->platformClass(ids::kClass_Shape));
                keep[3] = object(shape);
                call(sprite, "addChild", {shape});
              }),
              -1)
        << text(thrown);
    auto* item = static_cast<coreplayer::ContextMenuItemObject*>(
        object(construct(toplevel->platformClass(ids::kClass_ContextMenuItem), {str("Pick")})));
    keep[4] = item;
    player->contextMenuOwner = object(shape);

    EXPECT_FALSE(item->dispatchSelect()) << "nobody listens";
    EXPECT_TRUE(log.empty());

    Atom mouseTarget = korvex::kUndefinedAtom, owner = korvex::kUndefinedAtom;
    actions["picked"] = [&](coreplayer::EventObject* e) {
      mouseTarget = get(e->toAtom(), "mouseTarget");
      owner = get(e->toAtom(), "contextMenuOwner");
      e->preventDefault();  // not cancelable: no effect
    };
    add(item->toAtom(), "select", listener("selected", 5));
    add(item->toAtom(), "menuItemSelect", listener("picked", 6));
    EXPECT_FALSE(item->dispatchSelect()) << "the event cannot be cancelled";
    EXPECT_EQ(names(), (std::vector<std::string>{"selected", "picked"}));
    EXPECT_EQ(mouseTarget, sprite) << "the shape is no InteractiveObject: its parent is";
    EXPECT_EQ(owner, korvex::kNullObjectAtom) << "the event's owner is an InteractiveObject or none";
    player->contextMenuOwner = object(sprite);
    log.clear();
    EXPECT_FALSE(item->dispatchSelect());
    EXPECT_EQ(names(), (std::vector<std::string>{"selected", "picked"}));
    EXPECT_EQ(mouseTarget, sprite);
    EXPECT_EQ(owner, sprite);
    player->contextMenuOwner = nullptr;
  });
}

TEST_F(MenuObjectsTest, TracesClassObjectHoldsTwoNullValues) {
  run([&] {
    auto* trace = dynamic_cast<coreplayer::TraceClass*>(platformClass(ids::kClass_Trace));
    ASSERT_NE(trace, nullptr);
    EXPECT_EQ(trace->listener.get(), korvex::kNullObjectAtom);
    EXPECT_EQ(trace->second.get(), korvex::kNullObjectAtom);
  });
}

}  // namespace
}  // namespace natives_testing
