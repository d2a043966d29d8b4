// The pop-up menu machinery of InteractiveObject over the real event natives, with the text-field natives
// faked (fakes_dobj): which objects listen for "contextMenu", the lazy menu of a text field, the default
// edit menu and its command closures, and what the listener does with the menu and the event, in order.
// The objects are made by their classes without the leaf constructors, then InteractiveObject's runs on
// them, as every concrete constructor ends up running it.
#include "natives/events/event_dispatcher_object.h"
#include "natives/events/listener_registry.h"
#include "tests/scripts/platform/display_world.h"
#include "tests/scripts/platform/fakes_dobj/dobj_fakes.h"
#include "vm/core/method_closure.h"
#include "vm/core/scope_chain.h"

namespace scripts_platform::testing {
namespace {

using Calls = std::vector<std::string>;

class InteractiveObjectTest : public DisplayWorld {
 protected:
  void TearDown() override {
    run([&] { fakes::resetInteractiveFakes(); });
    DisplayWorld::TearDown();
  }

  // An instance of a library display class on which InteractiveObject's constructor ran.
  Atom interactive(int32_t classIndex) {
    Atom made = make(classIndex);
    Atom argv[1] = {made};
    asMovie([&] { libraryClass(ids::kClass_InteractiveObject)->ivtable()->init()->coerceEnter(0, argv); });
    return made;
  }
  Atom button() { return interactive(ids::kClass_SimpleButton); }
  Atom sprite() { return interactive(ids::kClass_Sprite); }

  Atom getPrivate(Atom receiver, uint32_t id) {
    return toplevel->getProperty(receiver, poolName(id), korvex::toVTable(toplevel, receiver));
  }
  Atom callPrivate(Atom receiver, uint32_t id, std::initializer_list<Atom> args) {
    std::vector<Atom> argv{receiver};
    argv.insert(argv.end(), args);
    Atom out = korvex::kUndefinedAtom;
    asMovie([&] { out = toplevel->callProperty(receiver, poolName(id), int32_t(args.size()), argv.data()); });
    return out;
  }
  Atom callAsMovie(Atom receiver, const char* name, std::initializer_list<Atom> args = {}) {
    Atom out = korvex::kUndefinedAtom;
    asMovie([&] { out = call(receiver, name, args); });
    return out;
  }
  void dispatch(Atom target, Atom event) { callAsMovie(target, "dispatchEvent", {event}); }
  // The listener run as a dispatch runs it (a display object without a display-list node takes part in
  // no dispatch).
  void handle(Atom target, Atom event) {
    keep[5] = object(event);
    callPrivate(target, ids::kName_InteractiveObject_private_onContextMenuEvent, {event});
  }
  // Whether target's one "contextMenu" listener is its own onContextMenuEvent, registered for the bubbling
  // and target phases at priority -1 through a weak reference.
  bool registeredWeaklyAtMinusOne(Atom target) {
    auto* dispatcher = static_cast<coreplayer::EventDispatcherObject*>(object(target));
    korvex::String* type = core->internStringLatin1("contextMenu");
    if (dispatcher->getListenerList(type, true, -1, false, false)) return false;
    coreplayer::ListenerList* list = dispatcher->getListenerList(type, false, -1, false, false);
    if (!list || list->length() != 1 || dispatcher->getListenerList(type, false, 0, false, false))
      return false;
    auto* closure = dynamic_cast<korvex::WeakMethodClosure*>(list->get(0)->getListener());
    return closure && closure->savedReceiverObject() == object(target) &&
           closure->callEnvironment()->method() ==
               korvex::toVTable(toplevel, target)
                   ->method(ids::kDisp_InteractiveObject_private_onContextMenuEvent)
                   ->method();
  }
  Atom contextMenuEvent() { return make("probe.LoggingMouseEvent", {str("contextMenu")}); }
  std::string menuLog() { return text(get(movieClass("probe.MenuLog")->toAtom(), "text")); }
  bool listens(Atom target) {
    return call(target, "hasEventListener", {str("contextMenu")}) == korvex::kTrueAtom;
  }
};

TEST_F(InteractiveObjectTest, ANonContainerListensFromItsConstructionAContainerDoesNot) {
  run([&] {
    Atom b = button(), s = sprite();
    keep[2] = object(b);
    keep[3] = object(s);
    EXPECT_TRUE(registeredWeaklyAtMinusOne(b));
    EXPECT_FALSE(listens(s));
  });
}

TEST_F(InteractiveObjectTest, AnEventWhoseDefaultWasPreventedStopsTheListenerAtOnce) {
  run([&] {
    Atom b = button();
    keep[2] = object(b);
    Atom menu = make("probe.LoggingMenu");
    keep[3] = object(menu);
    asMovie([&] { set(b, "contextMenu", menu); });
    Atom event = contextMenuEvent();
    keep[4] = object(event);
    call(event, "preventDefault");
    fakes::clearInteractiveCalls();
    handle(b, event);
    EXPECT_EQ(fakes::interactiveCalls(), Calls{});
    EXPECT_EQ(menuLog(), "");
  });
}

TEST_F(InteractiveObjectTest, TheSetterRegistersEveryTimeAlsoForNullThenStores) {
  run([&] {
    Atom s = sprite();
    keep[2] = object(s);
    asMovie([&] { set(s, "contextMenu", korvex::kNullObjectAtom); });
    EXPECT_TRUE(registeredWeaklyAtMinusOne(s));
    EXPECT_EQ(get(s, "contextMenu"), korvex::kNullObjectAtom);
    Atom menu = make("probe.LoggingMenu");
    keep[3] = object(menu);
    asMovie([&] { set(s, "contextMenu", menu); });
    EXPECT_EQ(get(s, "contextMenu"), menu);
    asMovie([&] { set(s, "contextMenu", korvex::kNullObjectAtom); });
    EXPECT_EQ(get(s, "contextMenu"), korvex::kNullObjectAtom);
  });
}

TEST_F(InteractiveObjectTest, TheListenerOffersTheMenuShowsItAtTheStagePointAndStopsTheEvent) {
  run([&] {
    Atom b = button();
    keep[2] = object(b);
    Atom menu = make("probe.LoggingMenu");
    keep[3] = object(menu);
    asMovie([&] { set(b, "contextMenu", menu); });
    fakes::clearInteractiveCalls();
    handle(b, contextMenuEvent());
    // An object off the stage has a null stage.
    EXPECT_EQ(menuLog(), "select contextMenu;stageX;stageY;display null 7 8;stopPropagation;");
    EXPECT_EQ(fakes::interactiveCalls(),
              (Calls{"_isRichTextEditor", "_setContextMenuOwner", "_isRichTextEditor"}));
  });
}

TEST_F(InteractiveObjectTest, WithoutAMenuTheListenerStopsAfterReadingIt) {
  run([&] {
    Atom b = button();
    keep[2] = object(b);
    fakes::clearInteractiveCalls();
    handle(b, contextMenuEvent());
    EXPECT_EQ(menuLog(), "");
    EXPECT_EQ(fakes::interactiveCalls(), Calls{"_isRichTextEditor"});
  });
}

TEST_F(InteractiveObjectTest, ANullEventIsTypeError1009BeforeAnything) {
  run([&] {
    Atom b = button();
    keep[2] = object(b);
    fakes::clearInteractiveCalls();
    EXPECT_EQ(errorOf([&] {
                callPrivate(b, ids::kName_InteractiveObject_private_onContextMenuEvent,
                            {korvex::kNullObjectAtom});
              }),
              1009);
    EXPECT_EQ(fakes::interactiveCalls(), Calls{});
  });
}

TEST_F(InteractiveObjectTest, ATextFieldBuildsOneContextMenuWithItsClipboardItemsConfigured) {
  run([&] {
    Atom b = button();
    keep[2] = object(b);
    fakes::markTextField(object(b));
    fakes::clearInteractiveCalls();
    Atom first = get(b, "contextMenu");
    keep[3] = object(first);
    EXPECT_TRUE(isExactly(first, "vexil.ui::ContextMenu"));
    // The clipboard items are configured through configureClipboardItems, _textCanCut first.
    EXPECT_EQ(fakes::interactiveCalls(),
              (Calls{"_isRichTextEditor", "_textCanCut", "_textCanCopy", "_textCanPaste", "_textCanClear"}));
    EXPECT_EQ(get(b, "contextMenu"), first);
    // Opening it configures the items again and asks for the link under the pointer.
    fakes::clearInteractiveCalls();
    handle(b, contextMenuEvent());
    EXPECT_EQ(fakes::interactiveCalls(),
              (Calls{"_isRichTextEditor", "_setContextMenuOwner", "_isRichTextEditor", "_textCanCut",
                     "_textCanCopy", "_textCanPaste", "_textCanClear", "_getTextLinkAtMouse"}));
    EXPECT_EQ(menuLog(), "stageX;stageY;stopPropagation;");
  });
}

TEST_F(InteractiveObjectTest, TheDefaultEditMenuHasFiveItemsWhoseSelectSendsTheirCommands) {
  run([&] {
    Atom b = button();
    keep[2] = object(b);
    fakes::clearInteractiveCalls();
    Atom menu = callPrivate(b, ids::kName_InteractiveObject_private__defaultKP9ContextMenu, {});
    keep[3] = object(menu);
    EXPECT_TRUE(isExactly(menu, "vexil.display::NativeMenu"));
    // Per row: the label, then (after the item is added and listened to) the answer that enables it; the
    // select-all item is enabled without a question.
    EXPECT_EQ(fakes::interactiveCalls(),
              (Calls{"_getEditString EDIT__CUT", "_textCanCut", "_getEditString EDIT__COPY", "_textCanCopy",
                     "_getEditString EDIT__PASTE", "_textCanPaste", "_getEditString EDIT__DELETE",
                     "_textCanClear", "_getEditString EDIT__SELECT_ALL"}));
    const struct {
      uint32_t field;
      const char* command;
    } rows[] = {
        {ids::kName_InteractiveObject_private__cutItem, "_doCommand cut"},
        {ids::kName_InteractiveObject_private__copyItem, "_doCommand copy"},
        {ids::kName_InteractiveObject_private__pasteItem, "_doCommand paste"},
        {ids::kName_InteractiveObject_private__deleteItem, "_doCommand clear"},
        {ids::kName_InteractiveObject_private__selectAllItem, "_doCommand selectAll"},
    };
    for (const auto& row : rows) {
      Atom item = getPrivate(b, row.field);
      keep[4] = object(item);
      EXPECT_TRUE(isExactly(item, "vexil.display::NativeMenuItem")) << row.command;
      fakes::clearInteractiveCalls();
      dispatch(item, make("vexil.events::Event", {str("select")}));
      EXPECT_EQ(fakes::interactiveCalls(), Calls{row.command});
    }
    // Each command closure captures the object and, innermost, the method's activation, whose variable
    // holds the menu.
    for (const auto& row : rows) {
      auto* item = static_cast<coreplayer::EventDispatcherObject*>(object(getPrivate(b, row.field)));
      coreplayer::ListenerList* list =
          item->getListenerList(core->internStringLatin1("select"), false, 0, false, false);
      ASSERT_TRUE(list && list->length() == 1) << row.command;
      korvex::ScopeChain* scope = list->get(0)->getListener()->callEnvironment()->scope();
      ASSERT_GE(scope->size(), 2) << row.command;
      EXPECT_EQ(scope->getScope(scope->size() - 2), b) << row.command;
      EXPECT_EQ(object(scope->getScope(scope->size() - 1))->getSlotAtom(0), menu) << row.command;
    }
    // Each run makes a new menu and new items.
    Atom cut = getPrivate(b, ids::kName_InteractiveObject_private__cutItem);
    keep[4] = object(cut);
    Atom again = callPrivate(b, ids::kName_InteractiveObject_private__defaultKP9ContextMenu, {});
    EXPECT_NE(again, menu);
    EXPECT_NE(getPrivate(b, ids::kName_InteractiveObject_private__cutItem), cut);
  });
}

TEST_F(InteractiveObjectTest, OpeningTheDefaultMenuOfATextFieldRefreshesItsItems) {
  run([&] {
    Atom b = button();
    keep[2] = object(b);
    fakes::markTextField(object(b));
    Atom menu = callPrivate(b, ids::kName_InteractiveObject_private__defaultKP9ContextMenu, {});
    keep[3] = object(menu);
    asMovie([&] { set(b, "contextMenu", menu); });
    fakes::clearInteractiveCalls();
    handle(b, contextMenuEvent());
    EXPECT_EQ(fakes::interactiveCalls(),
              (Calls{"_isRichTextEditor", "_setContextMenuOwner", "_isRichTextEditor", "_textCanCut",
                     "_textCanCopy", "_textCanPaste", "_textCanClear"}));
    EXPECT_EQ(menuLog(), "stageX;stageY;stopPropagation;");
  });
}

TEST_F(InteractiveObjectTest, ClipboardItemsAreNewOnEveryReadAndConfiguringNullFailsAfterCut) {
  run([&] {
    Atom b = button();
    keep[2] = object(b);
    Atom first = getPrivate(b, ids::kName_InteractiveObject_private_clipboardItems);
    keep[3] = object(first);
    EXPECT_TRUE(isExactly(first, "vexil.ui::ContextMenuClipboardItems"));
    EXPECT_NE(getPrivate(b, ids::kName_InteractiveObject_private_clipboardItems), first);
    fakes::clearInteractiveCalls();
    EXPECT_EQ(callPrivate(b, ids::kName_InteractiveObject_private_configureClipboardItems, {first}),
              korvex::kUndefinedAtom);
    fakes::clearInteractiveCalls();
    EXPECT_EQ(errorOf([&] {
                callPrivate(b, ids::kName_InteractiveObject_private_configureClipboardItems,
                            {korvex::kNullObjectAtom});
              }),
              1009);
    EXPECT_EQ(fakes::interactiveCalls(), Calls{"_textCanCut"});
  });
}

}  // namespace
}  // namespace scripts_platform::testing
