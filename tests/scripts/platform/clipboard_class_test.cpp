// Clipboard's and JSClipboard's compiled members over the real clipboard natives: a script's own clipboard
// on the platform clipboard (plain text only), and on a storing clipboard of the component factory that
// keeps every format (object references, serialisations, handlers and file promises) as a desktop's would.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/security/security_context.h"
#include "net/security/security_context_table.h"
#include "platform/host/ui/pasteboard.h"
#include "player/core/player/clipboard_peer.h"
#include "player/core/player/player_parts.h"
#include "scripts_core/scripts_core_ids.h"
#include "tests/scripts/platform/platform_world.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"

namespace scripts_platform::testing {
namespace {

// A clipboard that keeps whatever it is given, under its format names, in a script object of the test.
class StoringPeer final : public coreplayer::ClipboardPeer {
 public:
  StoringPeer(PlatformWorld* world, korvex::ScriptObject* store)
      : ClipboardPeer(kPrivate),
        world_(world),
        store_(store),
        core_(store->core()),
        toplevel_(store->toplevel()) {}
  std::string name(korvex::String* s) { return world_->text(s->toAtom()); }
  Atom read(const std::string& key) {
    Atom v = world_->get(store_->toAtom(), key.c_str());
    return v;
  }
  void write(const std::string& key, Atom value) { world_->set(store_->toAtom(), key.c_str(), value); }

  bool supportsFilePromise() override { return true; }
  void putFilePromiseList(korvex::ArrayObject* list) override { write("promises", list->toAtom()); }
  korvex::ArrayObject* formats() override { return korvex::ArrayClass::of(toplevel_)->newArray(); }
  void clear() override {}
  void clearData(korvex::String*) override {}
  Atom getObjectReference(korvex::String* f) override { return read("ref " + name(f)); }
  void putObjectReference(korvex::String* f, Atom v) override { write("ref " + name(f), v); }
  korvex::ScriptObject* getByteArray(korvex::String* f) override {
    // Each read hands out the stored bytes from their start, as a new copy would.
    Atom v = read("bytes " + name(f));
    if (korvex::isNullOrUndefined(v)) return nullptr;
    world_->set(v, "position", korvex::intToAtom(0));
    return PlatformWorld::object(v);
  }
  void putByteArray(korvex::String* f, korvex::ScriptObject* bytes) override {
    write("bytes " + name(f), bytes->toAtom());
  }
  korvex::String* getString() override {
    Atom v = read("text");
    return korvex::isNullOrUndefined(v) ? nullptr : core_->atomToString(v);
  }
  void putString(korvex::String* text) override { write("text", text->toAtom()); }
  void setHandler(korvex::String* f, korvex::ScriptObject* handler) override {
    handlers.push_back(name(f));
    write("handler " + name(f), handler->toAtom());
  }
  std::vector<std::string> handlers;

 private:
  PlatformWorld* world_;
  korvex::ScriptObject* store_;
  korvex::AvmCore* core_;
  korvex::Toplevel* toplevel_;
};

class StoringFactory final : public coreplayer::ComponentFactory {
 public:
  std::unique_ptr<coreplayer::ClipboardPeer> makeClipboardPeer(korvex::ScriptObject* clipboard,
                                                               int32_t kind) override {
    if (!world) return ComponentFactory::makeClipboardPeer(clipboard, kind);
    auto peer = std::make_unique<StoringPeer>(world, store);
    last = peer.get();
    return peer;
  }
  PlatformWorld* world = nullptr;
  korvex::ScriptObject* store = nullptr;
  StoringPeer* last = nullptr;
};

class ClipboardClassTest : public MovieWorld {
 protected:
  void SetUp() override {
    MovieWorld::SetUp();
    saved_ = std::move(player->componentFactory);
    player->componentFactory = std::make_unique<StoringFactory>();
    factory_ = static_cast<StoringFactory*>(player->componentFactory.get());
  }
  void TearDown() override {
    run([&] {
      keep[15] = nullptr;
      table_.reset();
    });
    player->componentFactory = std::move(saved_);
    MovieWorld::TearDown();
  }
  // A Clipboard made by script, on the platform clipboard or (storing) on one that keeps every format.
  Atom clipboard(bool storing, size_t slot = 3) {
    if (storing) {
      korvex::ScriptObject* store =
          object(construct(toplevel->builtinClass(scripts_core_ids::kClass_Object)));
      keep[8 + slot] = store;  // slots 3 and 4: keep[11] and keep[12]
      factory_->world = this;
      factory_->store = store;
    }
    Atom c = construct(classNamed("vexil.desktop::Clipboard"));
    keep[slot] = object(c);
    factory_->world = nullptr;
    return c;
  }
  Atom setData(Atom c, const char* format, Atom data, bool serializable = true) {
    return call(c, "setData", {str(format), data, korvex::booleanAtom(serializable)});
  }
  Atom getData(Atom c, const char* format, const char* mode) {
    return call(c, "getData", {str(format), str(mode)});
  }
  // Work run in the player as the movie's code (a clipboard it makes is of the movie's version); an
  // exception it leaves uncaught fails the test with its text.
  template <class Work>
  void script(Work&& work, const char* contentUrl = "http://a.example/a.swf") {
    run([&] {
      if (!table_)
        table_ =
            std::make_unique<coreplayer::SecurityContextTable>(player->gc, coreplayer::SecuritySettings{});
      coreplayer::UrlResolution url;
      url.set(contentUrl, nullptr, false);
      coreplayer::SecurityContext* security = table_->findOrCreateContext(
          url, 10, true, coreplayer::SecurityContextTable::kLocalWithFile, nullptr, false, nullptr, 0);
      keep[15] = security;
      auto* context =
          coreplayer::PlayerCodeContext::create(player->gc, core->domainEnvOfMovie(movie), movie, security);
      korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(context));
      if (errorOf(work) != -1) ADD_FAILURE() << "uncaught: " << text(thrown);
    });
  }
  StoringFactory* factory_ = nullptr;
  std::unique_ptr<coreplayer::ComponentFactory> saved_;
  std::unique_ptr<coreplayer::SecurityContextTable> table_;
};

TEST_F(ClipboardClassTest, SystemFormatsGoThroughTheirAccessorsAndTheRestIsRefused) {
  run([&] { keep[8] = object(clipboard(false, 8)); });  // made without code: version 0
  script([&] {
    Atom c = clipboard(false);
    EXPECT_EQ(setData(c, "tarro:text", str("hi")), korvex::kTrueAtom);
    EXPECT_EQ(text(getData(c, "tarro:text", "originalPreferred")), "hi");
    EXPECT_EQ(call(c, "hasFormat", {str("tarro:text")}), korvex::kTrueAtom);
    // An empty text converts to false: the transfer mode finds no reference nor clone of a system format.
    EXPECT_EQ(setData(c, "tarro:text", str("")), korvex::kTrueAtom);
    EXPECT_EQ(getData(c, "tarro:text", "originalPreferred"), korvex::kNullObjectAtom);
    // The platform keeps no HTML; a system name outside the map is refused.
    EXPECT_EQ(setData(c, "tarro:html", str("<b>")), korvex::kTrueAtom);
    EXPECT_EQ(getData(c, "tarro:html", "originalPreferred"), korvex::kNullObjectAtom);
    for (const char* name : {"tarro:nothing", "vexil:text", "vexil:"})
      EXPECT_EQ(setData(c, name, str("x")), korvex::kFalseAtom) << name;

    korvex::ClassClosure* cls = classNamed("vexil.desktop::Clipboard");
    const struct {
      const char* name;
      bool system;
    } formats[] = {{"tarro:", true},      {"vexil:x", true}, {"tarro", false},
                   {"Tarro:text", false}, {"", false},       {"text", false}};
    for (const auto& f : formats)
      EXPECT_EQ(call(cls->toAtom(), "isSystemFormat", {str(f.name)}), korvex::booleanAtom(f.system))
          << f.name;

    EXPECT_EQ(errorOf([&] { getData(c, "app", "newest"); }), 0);
    EXPECT_EQ(text(get(thrown, "message")), "Illegal value for transferMode: newest");
    ASSERT_EQ(number(get(c, "swfVersion")), 10);
    EXPECT_EQ(errorOf([&] { call(c, "setData", {korvex::kNullObjectAtom, str("x")}); }), 2007);
    EXPECT_EQ(errorOf([&] { call(c, "setData", {str("tarro:text"), korvex::kNullObjectAtom}); }), 2007);
    EXPECT_EQ(errorOf([&] {
                call(c, "setDataHandler", {str("tarro:text"), korvex::kNullObjectAtom});
              }),
              2007);
    // Content of version 9 and below: a null format is refused quietly, a null text is stored.
    Atom old = static_cast<korvex::ScriptObject*>(keep[8])->toAtom();
    ASSERT_EQ(number(get(old, "swfVersion")), 0);
    EXPECT_EQ(call(old, "setData", {korvex::kNullObjectAtom, str("x")}), korvex::kFalseAtom);
    EXPECT_EQ(errorOf([&] {
                call(old, "setData", {str("tarro:text"), korvex::kNullObjectAtom});
              }),
              2007)
        << "the platform's own refusal of a null text";
    EXPECT_EQ(setData(c, "tarro:file promise list", str("x")), korvex::kFalseAtom) << "no promise support";
  });
}

// The general clipboard, made by the native side without the constructor, builds the format map on first
// use; its text is the host's general pasteboard both ways (application content may read and write it).
TEST_F(ClipboardClassTest, TheGeneralClipboardsTextIsTheHostsPasteboard) {
  script(
      [&] {
        Atom general = get(classNamed("vexil.desktop::Clipboard")->toAtom(), "generalClipboard");
        ASSERT_TRUE(korvex::isObject(general));
        EXPECT_EQ(setData(general, "tarro:text", str("from the script")), korvex::kTrueAtom);
        EXPECT_EQ(host::ui::Pasteboard::general()->string().value_or("(none)"), "from the script");
        host::ui::Pasteboard::general()->setString("from the host");
        EXPECT_EQ(text(getData(general, "tarro:text", "originalPreferred")), "from the host");
        EXPECT_EQ(getData(general, "app", "originalPreferred"), korvex::kNullObjectAtom)
            << "the platform keeps no application format";
      },
      "app:/a.swf");
  host::ui::Pasteboard::general()->clearContents();
}

TEST_F(ClipboardClassTest, ApplicationFormatsAreAReferenceAndAClone) {
  script([&] {
    Atom c = clipboard(true);
    Atom value = construct(toplevel->builtinClass(scripts_core_ids::kClass_Object));
    keep[5] = object(value);
    set(value, "n", num(7));
    EXPECT_EQ(setData(c, "app", value, false), korvex::kTrueAtom);
    EXPECT_EQ(getData(c, "app", "originalPreferred"), value);
    EXPECT_EQ(getData(c, "app", "originalOnly"), value);
    EXPECT_EQ(getData(c, "app", "cloneOnly"), korvex::kNullObjectAtom) << "not serialised";
    EXPECT_EQ(getData(c, "app", "clonePreferred"), value) << "falls back to the reference";

    Atom d = clipboard(true, 4);
    EXPECT_EQ(setData(d, "app", value), korvex::kTrueAtom);
    Atom clone = getData(d, "app", "cloneOnly");
    ASSERT_TRUE(korvex::isObject(clone));
    EXPECT_NE(clone, value);
    EXPECT_EQ(number(get(clone, "n")), 7) << "an AMF round trip";
    EXPECT_EQ(getData(d, "app", "originalPreferred"), value);
  });
}

TEST_F(ClipboardClassTest, AHandlerIsRegisteredUnderBothNamesAndItsResultIsStoredWhenItRuns) {
  script([&] {
    Atom c = clipboard(true);
    StoringPeer* peer = factory_->last;
    Atom handler = get(movieClass("probe.HostCallbacks")->toAtom(), "rendered");
    keep[5] = object(handler);
    EXPECT_EQ(call(c, "setDataHandler", {str("app"), handler}), korvex::kTrueAtom);
    EXPECT_EQ(peer->handlers, (std::vector<std::string>{"tarro:reference:app", "tarro:serialization:app"}));
    EXPECT_EQ(call(c, "setDataHandler", {str("tarro:nothing"), handler}), korvex::kFalseAtom);
    EXPECT_EQ(call(c, "setDataHandler", {str("tarro:text"), handler}), korvex::kTrueAtom);
    EXPECT_EQ(peer->handlers.back(), "tarro:text");

    // The native side runs the full handler: the handler's result is stored under both names.
    Atom full = peer->read("handler tarro:reference:app");
    ASSERT_TRUE(korvex::isObject(full));
    apply(full, korvex::kNullObjectAtom, {});
    EXPECT_EQ(text(getData(c, "app", "originalOnly")), "rendered");
    EXPECT_EQ(text(getData(c, "app", "cloneOnly")), "rendered");
    apply(peer->read("handler tarro:text"), korvex::kNullObjectAtom, {});
    EXPECT_EQ(text(getData(c, "tarro:text", "originalPreferred")), "rendered");
  });
}

TEST_F(ClipboardClassTest, AFilePromiseListIsRefusedWholeForABadElementOrPath) {
  script([&] {
    Atom c = clipboard(true);
    StoringPeer* peer = factory_->last;
    auto promise = [&](const char* path, size_t slot) {
      Atom p = construct(movieClass("probe.BytesPromise"));
      keep[slot] = object(p);
      set(p, "path", path ? str(path) : korvex::kNullObjectAtom);
      return p;
    };
    auto list = [&](std::initializer_list<Atom> values) {
      korvex::ArrayObject* a = korvex::ArrayClass::of(toplevel)->newArray();
      for (Atom v : values) a->setUintProperty(a->getLength(), v);
      keep[9] = a;
      return a->toAtom();
    };
    const struct {
      const char* path;
      int32_t error;
    } cases[] = {
        {"a/b.txt", -1},    {"dir/file", -1}, {"../up", 0}, {"a/../../b", 0},
        {"/etc/passwd", 0}, {nullptr, 0},     {"a..b", 0},
    };
    for (const auto& k : cases) {
      Atom good = promise("ok", 5);
      Atom tested = promise(k.path, 6);
      peer->write("promises", korvex::kNullObjectAtom);
      EXPECT_EQ(errorOf([&] {
                  setData(c, "tarro:file promise list", list({good, tested}));
                }),
                k.error)
          << (k.path ? k.path : "null");
      if (k.error == 0) {
        EXPECT_EQ(text(get(thrown, "message")), "Invalid relativePath");
        EXPECT_EQ(peer->read("promises"), korvex::kNullObjectAtom) << "nothing is stored";
      } else {
        Atom stored = peer->read("promises");
        ASSERT_TRUE(korvex::isObject(stored));
        EXPECT_EQ(number(get(stored, "length")), 2);
      }
    }
    Atom nul = promise("ok", 6);
    set(nul, "path", core->newStringUTF8(reinterpret_cast<const uint8_t*>("a\0b"), 3)->toAtom());
    EXPECT_EQ(errorOf([&] { setData(c, "tarro:file promise list", list({nul})); }), 0) << "a NUL in the path";
    EXPECT_EQ(errorOf([&] { setData(c, "tarro:file promise list", list({str("not a promise")})); }), 0);
    EXPECT_EQ(text(get(thrown, "message")),
              "Data for file promise list format must be an array of IFilePromises");
  });
}

TEST_F(ClipboardClassTest, UriListsDropTheirLeadingComment) {
  script([&] {
    korvex::ClassClosure* js = classNamed("vexil.desktop::JSClipboard");
    const struct {
      const char* list;
      std::vector<std::string> uris;
    } cases[] = {
        {"#c\r\nhttp://a/", {"http://a/"}},
        {"http://a/", {"http://a/"}},
        {"http://a\nhttp://b", {"http://a", "http://b"}},
        {"#only", {}},
    };
    for (const auto& k : cases) {
      Atom uris = call(js->toAtom(), "urisFromURIList", {str(k.list)});
      std::vector<std::string> got;
      for (uint32_t i = 0; i < uint32_t(number(get(uris, "length"))); i++)
        got.push_back(text(object(uris)->getUintProperty(i)));
      EXPECT_EQ(got, k.uris) << k.list;
    }
  });
}

TEST_F(ClipboardClassTest, JSClipboardMapsTypesEffectsAndUris) {
  script([&] {
    korvex::ClassClosure* js = classNamed("vexil.desktop::JSClipboard");
    Atom c = clipboard(true);
    Atom dragging = construct(js, {korvex::kTrueAtom, korvex::kTrueAtom, c});
    keep[5] = object(dragging);
    EXPECT_EQ(text(get(dragging, "effectAllowed")), "all");
    set(dragging, "effectAllowed", str("copyLink"));
    Atom options = get(dragging, "dragOptions");
    EXPECT_EQ(get(options, "allowCopy"), korvex::kTrueAtom);
    EXPECT_EQ(get(options, "allowMove"), korvex::kFalseAtom);
    EXPECT_EQ(get(options, "allowLink"), korvex::kTrueAtom);
    EXPECT_EQ(text(get(dragging, "effectAllowed")), "copyLink");
    set(dragging, "effectAllowed", str("everything"));
    EXPECT_EQ(text(get(dragging, "effectAllowed")), "copyLink") << "a name outside the list is ignored";

    EXPECT_EQ(text(get(dragging, "dropEffect")), "none");
    const struct {
      const char* value;
      const char* after;
    } effects[] = {{"copy", "copy"}, {"move", "move"}, {"copyMove", "move"},
                   {"link", "link"}, {"all", "link"},  {"none", "none"}};
    for (const auto& e : effects) {
      set(dragging, "dropEffect", str(e.value));
      EXPECT_EQ(text(get(dragging, "dropEffect")), e.after) << e.value;
    }
    Atom plain = construct(js, {korvex::kTrueAtom, korvex::kFalseAtom, c});
    keep[6] = object(plain);
    set(plain, "dropEffect", str("copy"));
    EXPECT_TRUE(korvex::isNullOrUndefined(get(plain, "dropEffect"))) << "only when made for dragging";

    EXPECT_EQ(call(dragging, "setData", {str("text/uri-list"), str("http://a\nhttp://b")}),
              korvex::kFalseAtom);
    EXPECT_EQ(call(dragging, "setData", {str("text/uri-list"), str("http://a")}), korvex::kTrueAtom);
    EXPECT_EQ(call(dragging, "setData", {str("text/plain"), str("t")}), korvex::kTrueAtom);
    EXPECT_EQ(text(call(dragging, "getData", {str("text/plain")})), "t");
    EXPECT_EQ(errorOf([&] { call(dragging, "setData", {str("text/html"), num(1)}); }), 0);
    EXPECT_EQ(text(get(thrown, "message")), "Data for text/html must be of type String");
    Atom readOnly = construct(js, {korvex::kFalseAtom, korvex::kFalseAtom, c});
    keep[7] = object(readOnly);
    EXPECT_EQ(call(readOnly, "setData", {str("text/plain"), str("x")}), korvex::kFalseAtom);
  });
}

}  // namespace
}  // namespace scripts_platform::testing
