// Keys typed into a script-made input field through the View's entry points, as the platform player calls
// them: the script gave the field the focus, every typed character is first a "textInput" its listener may
// cancel, every change of the text is one "change", edit keys run their commands, and the edit menu's tests
// of InteractiveObject answer for the field with the text focus.
#include <string>
#include <vector>

#include "natives/events/view/view.h"
#include "natives/events/view/view_client.h"
#include "net/security/security_services.h"
#include "platform/host/ui/url_opening.h"
#include "player/core/player/player_display_list.h"
#include "player/core/player/url_request.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "tests/text/classic/natives/text_world.h"

namespace natives_testing {
namespace {

using coreplayer::VexilKey;

class TextKeysTest : public TextViewWorld {
 protected:
  void SetUp() override {
    TextViewWorld::SetUp();
    makeView([](coreplayer::View* v) { return std::make_unique<coreplayer::ViewClient>(v); });
    run([&] {
      field = newField();
      writeOf(field, "type", str("input"));
      invokeOf(stage->toAtom(), "addChild", {field});
      writeOf(stage->toAtom(), "focus", field);
      for (const char* type : {"textInput", "change"}) {
        Atom l = newListener(type);
        keep[type[0] == 't' ? 10 : 11] = object(l);
        add(field, type, handlerOf(l));
      }
    });
    node = static_cast<coreplayer::TextFieldObject*>(object(field))->node();
    ASSERT_EQ(list->focus, node);
  }
  static VexilKey key(int32_t code, bool special, bool shift = false, bool option = false) {
    VexilKey k;
    k.init(code, special, shift, option, false, false, false, special ? 256 : 0);
    return k;
  }
  bool press(const VexilKey& k) {
    bool handled = false;
    run([&] { handled = view->handleKeyPress(k, false, nullptr); });
    return handled;
  }
  void typeText(const std::string& text) {
    for (char c : text) press(c == ' ' ? key(coreplayer::kKeySpace, true) : key(c, false));
  }

  Atom field = 0;
  coreplayer::SObject* node = nullptr;
};

TEST_F(TextKeysTest, TypedKeysReachTheFieldAsTextInputThenChange) {
  typeText("ab c");
  EXPECT_EQ(fieldOf(field)->currentText(), "ab c");
  EXPECT_EQ(names(), (std::vector<std::string>{"textInput", "change", "textInput", "change", "textInput",
                                               "change", "textInput", "change"}));
  // Two Lefts, Shift+Left over "b", then a typed "x" replaces it; two Backspaces take "x" and "a".
  log.clear();
  press(key(coreplayer::kKeyLeft, true));
  press(key(coreplayer::kKeyLeft, true));
  press(key(coreplayer::kKeyLeft, true, true));
  EXPECT_TRUE(names().empty()) << "moving the caret changes no text";
  typeText("x");
  EXPECT_EQ(fieldOf(field)->currentText(), "ax c");
  press(key(coreplayer::kKeyBackspace, true));
  press(key(coreplayer::kKeyBackspace, true));
  EXPECT_EQ(fieldOf(field)->currentText(), " c");
  EXPECT_EQ(fieldOf(field)->selectionEnd, 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"textInput", "change", "change", "change"}));
}

// The view point over the first line's character `offset`: a device-font field lays out in the view's
// pixels once its text matrix follows its node.
coreplayer::SPOINT viewPointOf(textclassic::RichEdit* r, int32_t offset) {
  r->updateTextMatrix();
  return {static_cast<int32_t>(r->charX(0, offset)) + 2, r->viewRect.ymin + 3};
}

TEST_F(TextKeysTest, TypingThenADoubleClickOnAWordAndTypingOverIt) {
  typeText("ab c");
  log.clear();
  textclassic::RichEdit* r = fieldOf(field);
  coreplayer::SPOINT p;
  run([&] { p = viewPointOf(r, 0); });
  run([&] {
    for (int32_t clicks : {1, 2}) {
      view->handleMouseDown(p.x, p.y, clicks);
      view->handleMouseUp(p.x, p.y, clicks);
    }
  });
  EXPECT_EQ(list->textFocus, node) << "the press gave the field the text focus";
  EXPECT_EQ(r->selectionStart, 0);
  EXPECT_EQ(r->selectionEnd, 2) << "the double click selected \"ab\"";
  typeText("x");
  EXPECT_EQ(r->currentText(), "x c");
  press(key(coreplayer::kKeyBackspace, true));
  press(key(coreplayer::kKeyBackspace, true));
  EXPECT_EQ(r->currentText(), " c");
  EXPECT_EQ(r->selectionEnd, 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"textInput", "change", "change"}));
}

// A triple press starts a drag selection; with the button held below the field, the player's idle pass
// scrolls it a line at a time, at most once per 100 ms of its clock.
TEST_F(TextKeysTest, ADragSelectionHeldBelowTheFieldScrollsOncePer100Milliseconds) {
  std::string many;
  for (int i = 0; i < 30; i++) many += "line\n";
  writeOf(field, "multiline", korvex::kTrueAtom);
  writeOf(field, "text", str(many.c_str()));
  textclassic::RichEdit* r = fieldOf(field);
  coreplayer::SPOINT p;
  run([&] { p = viewPointOf(r, 0); });
  // Device-font text lays out in view pixels: below the view rectangle is below the field.
  const int32_t below = r->viewRect.ymax + 50;
  run([&] {
    view->handleMouseDown(p.x, p.y, 3);
    view->handleMouseMove(p.x, below, false);
  });
  ASSERT_TRUE(r->dragSelecting);
  ASSERT_GT(r->maxScrollV(), 5);
  std::vector<int32_t> scrolls;
  for (int32_t t : {1000, 1050, 1099, 1100, 1150, 1230, 1300}) {
    player->now = t;
    run([&] { player->doIdle(false); });
    scrolls.push_back(r->scrollV);
  }
  EXPECT_EQ(scrolls, (std::vector<int32_t>{1, 1, 1, 2, 2, 3, 3}));
  // Released, the field scrolls no more.
  run([&] { view->handleMouseUp(p.x, below, 1); });
  player->now = 2000;
  run([&] { player->doIdle(false); });
  EXPECT_EQ(r->scrollV, 3);
  player->now.reset();
}

TEST_F(TextKeysTest, ACancelledTextInputTypesNothingAndEnterStillCountsAsAChange) {
  actions["textInput"] = [](coreplayer::EventObject* e) { e->preventDefault(); };
  typeText("a");
  EXPECT_EQ(fieldOf(field)->currentText(), "");
  EXPECT_EQ(names(), std::vector<std::string>{"textInput"});
  // A single-line field takes no newline, but from version 9 Enter is a change for the event.
  log.clear();
  press(key(coreplayer::kKeyEnter, true));
  EXPECT_EQ(names(), std::vector<std::string>{"change"});
}

TEST_F(TextKeysTest, TheEditMenuTestsAnswerForTheFocusedField) {
  namespace n = scripts_platform::natives;
  writeOf(field, "text", str("abc"));
  auto* self = static_cast<coreplayer::InteractiveObject*>(object(field));
  run([&] {
    // The questions are the text focus's, which a click into the field gives it.
    EXPECT_FALSE(n::InteractiveObject_private__textCanClear(self));
    list->setTextInputFocus(node, true);
    fieldOf(field)->setSelection(0, 2);
    EXPECT_TRUE(n::InteractiveObject_private__isRichTextEditor(self));
    EXPECT_TRUE(n::InteractiveObject_private__textCanCut(self));
    EXPECT_TRUE(n::InteractiveObject_private__textCanCopy(self));
    EXPECT_FALSE(n::InteractiveObject_private__textCanPaste(self))
        << "this platform's clipboard keeps nothing";
    EXPECT_TRUE(n::InteractiveObject_private__textCanClear(self));
    writeOf(field, "displayAsPassword", korvex::kTrueAtom);
    EXPECT_FALSE(n::InteractiveObject_private__isRichTextEditor(self));
    EXPECT_FALSE(n::InteractiveObject_private__textCanCopy(self));
    EXPECT_FALSE(n::InteractiveObject_private__textCanCut(self));
    EXPECT_TRUE(n::InteractiveObject_private__textCanClear(self)) << "a password field still clears";
    // Without a text focus every answer is no.
    list->setTextInputFocus(nullptr, false);
    EXPECT_FALSE(n::InteractiveObject_private__textCanClear(self));
    n::InteractiveObject_private__setContextMenuOwner(self);
    EXPECT_EQ(player->contextMenuOwner, self);
  });
}

// Over the real natives: a rich-text field's context menu is made on its first read (its clipboard items
// configured by the field's edit questions) and kept; a password field, which is no rich-text editor, has
// none until one is given.
TEST_F(TextKeysTest, ARichTextFieldsContextMenuIsMadeOnceOnItsFirstRead) {
  writeOf(field, "text", str("abc"));
  run([&] {
    list->setTextInputFocus(node, true);
    fieldOf(field)->setSelection(0, 2);
  });
  const Atom menu = readOf(field, "contextMenu");
  ASSERT_TRUE(korvex::isObject(menu)) << "made on the first read";
  keep[12] = object(menu);
  EXPECT_EQ(readOf(field, "contextMenu"), menu) << "kept";
  EXPECT_TRUE(platformClass(scripts_platform_ids::kClass_ContextMenu)->isType(menu));
  const Atom password = newField(13);
  writeOf(password, "displayAsPassword", korvex::kTrueAtom);
  EXPECT_EQ(readOf(password, "contextMenu"), korvex::kNullObjectAtom)
      << "a password field is no rich-text editor";
}

// The edit menu's link: the link under a mouse event's stage position in the field with the text focus,
// asked by a "mouseDown" listener of the press that gave the field that focus.
TEST_F(TextKeysTest, TheLinkAtTheMouseIsTheTextFocusFieldsLinkUnderTheEventsStagePosition) {
  namespace n = scripts_platform::natives;
  writeOf(field, "htmlText", str("<a href=\"event:go\">link</a> plain"));
  textclassic::RichEdit* r = fieldOf(field);
  std::vector<std::string> links;
  auto* self = static_cast<coreplayer::InteractiveObject*>(object(field));
  std::vector<int32_t> menuErrors;
  actions["mouseDown"] = [&](coreplayer::EventObject* e) {
    korvex::String* link =
        n::InteractiveObject_private__getTextLinkAtMouse(self, static_cast<coreplayer::MouseEventObject*>(e));
    links.push_back(link ? text(link->toAtom()) : "(null)");
    // The field's context-menu handler on the same event: the menu's link becomes a URLRequest of it.
    korvex::Atom argv[2] = {self->toAtom(), e->toAtom()};
    menuErrors.push_back(errorOf([&] {
      self->vtable()
          ->method(scripts_platform_ids::kDisp_InteractiveObject_private_onContextMenuEvent)
          ->coerceEnter(1, argv);
    }));
  };
  Atom l = newListener("mouseDown");
  keep[12] = object(l);
  add(field, "mouseDown", handlerOf(l));
  for (int32_t offset : {1, 7}) {
    coreplayer::SPOINT p;
    run([&] { p = viewPointOf(r, offset); });
    run([&] {
      view->handleMouseDown(p.x, p.y, 1);
      view->handleMouseUp(p.x, p.y, 1);
    });
  }
  EXPECT_EQ(links, (std::vector<std::string>{"event:go", "(null)"}));
  EXPECT_EQ(menuErrors, (std::vector<int32_t>{-1, -1})) << "the handler ran through with and without a link";
}

// A link that is no "event:" link is a request of the field's movie on the player's URL queue: nothing opens
// at the click; the frame's URL pass runs it through the URL and navigation checks, and the platform opens
// the page. A script URL never reaches the platform.
TEST_F(TextKeysTest, ALinkClickQueuesANavigationThatTheFramesUrlPassOpens) {
  std::vector<std::string> opened;
  host::ui::setURLOpener([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  // The movie's security context: a remote movie's of its site.
  std::unique_ptr<coreplayer::TableSecurityServices> services;
  run([&] {
    services = std::make_unique<coreplayer::TableSecurityServices>(player, coreplayer::SecuritySettings{});
    movie->securityContext = services->table().getContextForUrl(
        coreplayer::UrlResolution("http://127.0.0.1/movie.swf", nullptr, false), 13);
  });
  writeOf(
      field, "htmlText",
      str("<a href=\"http://127.0.0.1/page\" target=\"_blank\">link</a> <a href=\"javascript:x()\">js</a>"));
  textclassic::RichEdit* r = fieldOf(field);
  for (int32_t offset : {1, 6}) {
    coreplayer::SPOINT p;
    run([&] { p = viewPointOf(r, offset); });
    run([&] {
      view->handleMouseDown(p.x, p.y, 1);
      view->handleMouseUp(p.x, p.y, 1);
    });
  }
  EXPECT_TRUE(opened.empty()) << "the click only queued the request";
  ASSERT_NE(player->urlRequestsHead, nullptr);
  EXPECT_EQ(player->urlRequestsHead->target.value_or(""), "_blank");
  run([&] { player->network->processUrlRequests(); });
  host::ui::setURLOpener(nullptr);
  EXPECT_EQ(opened, std::vector<std::string>{"http://127.0.0.1/page"});
  EXPECT_EQ(player->urlRequestsHead, nullptr);
  run([&] { movie->securityContext = nullptr; });
}

// The pointer over a link of a field with a sheet restyles exactly that link's characters: "a:hover" while
// it moves over it, "a:active" while the button is held, its own formats again once the pointer left.
TEST_F(TextKeysTest, TheLinkUnderThePointerTakesTheSheetsHoverAndActiveStyles) {
  Atom sheet = korvex::kUndefinedAtom;
  withCode([&] {
    sheet = construct(platformClass(scripts_platform_ids::kClass_StyleSheet), {});
    keep[12] = object(sheet);
  });
  invokeOf(sheet, "parseCSS", {str("a:hover { color: #FF0000; }\na:active { color: #00FF00; }")});
  writeOf(field, "styleSheet", sheet);
  writeOf(field, "htmlText", str("<p>go <a href=\"x\">link</a> plain</p>"));
  textclassic::RichEdit* r = fieldOf(field);
  auto colours = [&] {
    std::string out;
    for (int64_t i = 0; i < 13; i++) {
      textclassic::EChar c;
      r->charAt(i, &c);
      const uint32_t rgb = r->charFormatAt(c.charFormat).color & 0xFFFFFF;
      out += rgb == 0xFF0000 ? 'h' : rgb == 0x00FF00 ? 'a' : '.';
    }
    return out;
  };
  ASSERT_EQ(colours(), ".............");
  auto move = [&](int32_t offset) {
    coreplayer::SPOINT p;
    run([&] { p = viewPointOf(r, offset); });
    run([&] { view->handleMouseMove(p.x, p.y, false); });
    return p;
  };
  move(4);
  EXPECT_EQ(colours(), "...hhhh......") << "the link's characters only";
  const coreplayer::SPOINT over = move(5);
  EXPECT_EQ(colours(), "...hhhh......") << "within the same link nothing changes";
  run([&] { view->handleMouseDown(over.x, over.y, 1); });
  EXPECT_EQ(colours(), "...aaaa......");
  run([&] { view->handleMouseUp(over.x, over.y, 1); });
  move(10);
  EXPECT_EQ(colours(), ".............") << "off the link its own formats are back";
  EXPECT_EQ(r->anchorStyle.state, 0);
}

// An application edit command goes to the focus object as its event; other names send nothing.
TEST_F(TextKeysTest, DoCommandSendsTheApplicationsEditCommandToTheFocusObject) {
  namespace n = scripts_platform::natives;
  Atom l = newListener("selectAll");
  keep[12] = object(l);
  add(field, "selectAll", handlerOf(l));
  auto* self = static_cast<coreplayer::InteractiveObject*>(object(field));
  run([&] {
    n::InteractiveObject_private__doCommand(self, core->newStringUTF8Cstr("selectAll"));
    n::InteractiveObject_private__doCommand(self, core->newStringUTF8Cstr("format"));
  });
  EXPECT_EQ(names(), std::vector<std::string>{"selectAll"});
}

}  // namespace

namespace {

// The parts of a runtime whose resource names two of the editing menu's words.
class WordsParts : public coreplayer::PlayerParts {
 public:
  WordsParts() { textclassic::installClassicText(*this); }
  std::string runtimeString(coreplayer::CorePlayer*, const std::string& name) override {
    if (name == "EDIT__CUT") return "Cut";
    if (name == "EDIT__SELECT_ALL") return "Select All";
    return {};
  }
};

class EditStringsTest : public TextWorld {
 protected:
  EditStringsTest() : TextWorld(parts()) {}
  static WordsParts& parts() {
    static WordsParts p;
    return p;
  }
};

// The edit menu's labels: the runtime's text of each key, and the empty string for a key it lacks.
TEST_F(EditStringsTest, TheEditStringIsTheRuntimesTextOfTheKey) {
  namespace n = scripts_platform::natives;
  run([&] {
    Atom f = newField();
    auto* self = static_cast<coreplayer::InteractiveObject*>(object(f));
    auto label = [&](const char* key) {
      korvex::String* s = n::InteractiveObject_private__getEditString(self, core->newStringUTF8Cstr(key));
      return s ? text(s->toAtom()) : std::string("(null)");
    };
    EXPECT_EQ(label("EDIT__CUT"), "Cut");
    EXPECT_EQ(label("EDIT__SELECT_ALL"), "Select All");
    EXPECT_EQ(label("EDIT__PASTE"), "");
  });
}

}  // namespace
}  // namespace natives_testing
