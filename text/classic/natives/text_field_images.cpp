// The display objects of a TextField's inline images, as its rich-text layout asks for them: an instance of
// a class named by the image's source, a Loader that loads the source, the white box that masks an image
// inside the field, and their removal. Every object is a child of the field's node. Errors of adding and
// removing are reported as uncaught for the field and never reach the layout; those of a load are
// swallowed (the load reports its own failure on its LoaderInfo).
#include <climits>
#include <optional>

#include "natives/display/container_object.h"
#include "natives/display/display_bridge.h"
#include "natives/display/display_object.h"
#include "natives/display/loader_object.h"
#include "natives/display/sprite_object.h"
#include "natives/net/url_request_object.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/movie/node/child_management.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/placement.h"
#include "player/movie/timeline/script_thread.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "text/classic/model/text_host.h"
#include "text/classic/natives/text_natives.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_env.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/gc/alloca_array.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

using namespace text_natives;
namespace ids = scripts_platform_ids;
namespace natives = scripts_platform::natives;

namespace {

constexpr int32_t kCantBeSelf = 2024;
constexpr int32_t kNotAChild = 2025;
constexpr int32_t kChildIsAncestor = 2150;
constexpr int32_t kNotADisplayObject = 2022;
constexpr int32_t kSpriteKind = 6, kMovieClipKind = 97;

korvex::ScriptObject* objectOf(korvex::Atom a) {
  return korvex::isObject(a) ? reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(a)) : nullptr;
}

// new C(args...) from native code.
korvex::Atom newInstance(korvex::ClassClosure* c, std::initializer_list<korvex::Atom> args) {
  QZgc::AllocaArray<korvex::Atom> argv(QZgc::gcOf(c), {c->toAtom()}, args);
  return c->construct(static_cast<int32_t>(args.size()), argv.data());
}

korvex::String* utf8String(PlayerAvmCore* core, const std::string& text) {
  return core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()),
                             static_cast<int32_t>(text.size()));
}

// Runs `body` as the code of `code` (when there is one and no script runs), inside an exception frame;
// true when it raised (the exception kept in `*thrown` when asked). Timeouts and terminations go on.
template <typename Body>
bool raises(PlayerAvmCore* core, korvex::CodeContext* code, Body body, korvex::Exception** thrown = nullptr) {
  std::optional<korvex::MethodFrame> codeFrame;
  if (code) codeFrame.emplace(core, code);
  korvex::ExceptionFrame frame(core, korvex::ExceptionFrame::kHandle);
  try {
    body();
    frame.endTry();
    return false;
  } catch (const korvex::ScriptThrow& t) {
    frame.beginCatch();
    if (!t.exception->isCatchableByScript()) throw;
    if (thrown) *thrown = t.exception;
    return true;
  }
}

}  // namespace

namespace {

// Runs `body`; a script error it raises is reported as uncaught for the field, never thrown.
template <typename Body>
void reportingErrors(TextFieldObject* field, Body body) {
  korvex::Exception* thrown = nullptr;
  if (raises(coreOf(field), nullptr, body, &thrown))
    coreOf(field)->reportUncaughtExceptionFrom(thrown, field);
}

}  // namespace

void TextFieldObject::addImageChild(DisplayObject* child) {
  reportingErrors(this, [&] {
    requireNonNull(this, child, "child");
    if (child == static_cast<DisplayObject*>(this)) toplevel()->throwArgumentError(kCantBeSelf);
    SObject* n = node();
    SObject* c = child->node();
    if (!n || !c) return;
    if (c == n || c->isAncestorOf(n)) toplevel()->throwArgumentError(kChildIsAncestor);
    ScriptChildHost host(toplevelOf(this));
    DisplayList::addChildAt(&host, c, n, INT32_MAX, true);
  });
}

void TextFieldObject::removeImageChild(DisplayObject* child) {
  reportingErrors(this, [&] {
    requireNonNull(this, child, "child");
    SObject* c = child->node();
    if (!c || !node() || c->parent() != node()) toplevel()->throwArgumentError(kNotAChild);
    ScriptChildHost host(toplevelOf(this));
    DisplayList::removeChild(&host, c, true);
    c->releaseRenderObjectsTree(true);
  });
}

SObject* TextFieldObject::createImageFromClass(const std::string& className, const std::string& name,
                                               bool* raised) {
  PlayerAvmCore* core = coreOf(this);
  PlayerToplevel* top = toplevelOf(this);
  SObject* made = nullptr;
  *raised = raises(core, getCreatorCodeContext(), [&] {
    PlayerCodeContext* context = currentCodeContext(core);
    korvex::ClassClosure* cls =
        top->resolveClassByName(context ? context->domainEnv() : nullptr, className.c_str());
    DisplayObject* object = ::coreplayer::asDisplayObject(objectOf(newInstance(cls, {})));
    if (!object) top->throwTypeError(kNotADisplayObject, utf8String(core, className));
    // A clip made by a class that is no MovieClip does not play.
    SObject* n = object->node();
    if (n && (n->kind() == kSpriteKind || n->kind() == kMovieClipKind) &&
        !object->hasFlag(DisplayObject::kIsMovieClip) && n->timeline())
      n->timeline()->stopPlaying();
    addImageChild(object);
    if (!name.empty()) natives::DisplayObject_set_name(object, utf8String(core, name));
    made = n;
  });
  return *raised ? nullptr : made;
}

SObject* TextFieldObject::loadImageFromUrl(const std::string& url, const std::string& name,
                                           bool checkPolicyFile) {
  PlayerAvmCore* core = coreOf(this);
  PlayerToplevel* top = toplevelOf(this);
  korvex::CodeContext* code = currentCodeContext(core) ? nullptr : getCreatorCodeContext();
  if (!code && !currentCodeContext(core)) return nullptr;
  LoaderObject* loader = nullptr;
  raises(core, code, [&] {
    korvex::Atom request =
        newInstance(top->platformClass(ids::kClass_URLRequest), {utf8String(core, url)->toAtom()});
    loader = static_cast<LoaderObject*>(objectOf(newInstance(top->platformClass(ids::kClass_Loader), {})));
    if (!name.empty()) natives::DisplayObject_set_name(loader, utf8String(core, name));
    auto* domains = static_cast<ApplicationDomainClass*>(top->platformClass(ids::kClass_ApplicationDomain));
    ApplicationDomainObject* current = natives::ApplicationDomain_static_get_currentDomain(domains);
    auto* domain = static_cast<ApplicationDomainObject*>(
        objectOf(newInstance(domains, {current ? current->toAtom() : korvex::kNullObjectAtom})));
    addImageChild(loader);
    raises(core, nullptr, [&] {
      // The request was made from the URLRequest class just above. Not a checked cast: programs that link the
      // text natives need not link the network natives' types.
      natives::Loader_private__load(loader, reinterpret_cast<URLRequestObject*>(objectOf(request)),
                                    checkPolicyFile, domain, nullptr, nullptr, korvex::kNullObjectAtom, 0,
                                    true, core->internConstantString("onDemand"));
    });
  });
  return loader ? loader->node() : nullptr;
}

SObject* TextFieldObject::createImagePlaceholder(int32_t widthTwips, int32_t heightTwips) {
  PlayerAvmCore* core = coreOf(this);
  PlayerToplevel* top = toplevelOf(this);
  SObject* made = nullptr;
  raises(core, currentCodeContext(core) ? nullptr : getCreatorCodeContext(), [&] {
    auto* sprite =
        static_cast<SpriteObject*>(objectOf(newInstance(top->platformClass(ids::kClass_Sprite), {})));
    GraphicsObject* g = sprite->graphics();
    natives::Graphics_beginFill(g, 0xFFFFFF, 1.0);
    natives::Graphics_lineStyle(g, 0, 0xFFFFFF, 1.0, false, core->internConstantString("normal"), nullptr,
                                nullptr, 3);
    natives::Graphics_drawRect(g, 0, 0, widthTwips / 20.0, heightTwips / 20.0);
    natives::Graphics_endFill(g);
    addImageChild(sprite);
    made = sprite->node();
  });
  return made;
}

namespace {

// The layout's requests, made on the field's script object.
class FieldImages final : public textclassic::ScriptFieldImages {
 public:
  static TextFieldObject* objectOf(textclassic::RichEdit* field) {
    QZgc::RCObject* object = field && field->node ? field->node->getScriptObject() : nullptr;
    return dynamic_cast<TextFieldObject*>(static_cast<korvex::ScriptObject*>(object));
  }
  bool isScriptField(textclassic::RichEdit* field) override { return objectOf(field) != nullptr; }
  SObject* createImageFromClass(textclassic::RichEdit* field, const std::string& className,
                                const std::string& name, bool* raised) override {
    return objectOf(field)->createImageFromClass(className, name, raised);
  }
  SObject* loadImageFromUrl(textclassic::RichEdit* field, const std::string& url, const std::string& name,
                            bool checkPolicyFile) override {
    return objectOf(field)->loadImageFromUrl(url, name, checkPolicyFile);
  }
  SObject* createImagePlaceholder(textclassic::RichEdit* field, int32_t widthTwips,
                                  int32_t heightTwips) override {
    return objectOf(field)->createImagePlaceholder(widthTwips, heightTwips);
  }
  void removeImageChild(textclassic::RichEdit* field, SObject* child) override {
    if (DisplayObject* object = child ? asDisplayObject(child->getScriptObject()) : nullptr)
      objectOf(field)->removeImageChild(object);
  }
  std::string nameOfChild(textclassic::RichEdit* field, SObject* child) override {
    korvex::String* name = child ? coreOf(objectOf(field))->nameOfNode(child) : nullptr;
    if (!name) return {};
    korvex::StringUtf8Buffer utf8(name);
    return utf8.c_str();
  }
};

FieldImages gFieldImages;

}  // namespace

void installFieldImages() {
  textclassic::installScriptFieldImages(&gFieldImages);
}

}  // namespace coreplayer
