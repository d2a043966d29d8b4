#include "platform/ios/app/root_content.h"

#include <string_view>

#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "natives/events/event_dispatch.h"
#include "platform/host/log.h"
#include "platform/host/runloop/run_loop.h"
#include "platform/host/settings/bundle.h"
#include "platform/host/settings/descriptor_namespaces.h"
#include "platform/ios/app/app_controller.h"
#include "platform/ios/app/app_file_loader.h"
#include "platform/ios/app/shell_trace.h"
#include "platform/ios/app/standalone_view.h"
#include "platform/ios/natives/window_objects.h"
#include "platform/ios/player/ct_player.h"
#include "platform/ios/runtime/application_object.h"
#include "platform/ios/runtime/application_runtime.h"
#include "platform/ios/view/ct_window.h"
#include "platform/ios/view/view_attachment.h"
#include "platform/services/extensions/extension.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "vm/core/class_closure.h"
#include "vm/core/exceptions.h"
#include "vm/core/namespace.h"
#include "vm/core/toplevel.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/e4x_node.h"
#include "vm/lib/vm_string.h"
#include "vm/lib/xml_object.h"

namespace ios {

namespace {

// The root movie's refusal when it is newer than the descriptor allows.
constexpr int32_t kRootVersionTooHighError = 3311;

std::unique_ptr<InitialWindow> gInitialWindow;

// The window's script object: a NativeWindow of new options, bound to the main display window and its
// Stage, kept by the application object. An error on the way is reported and the start goes on.
void makeMainWindowObject(TARRORuntime& runtime) {
  ApplicationObject* application = runtime.application();
  coreplayer::PlayerToplevel* toplevel = runtime.toplevel();
  if (!application || !toplevel) return;
  coreplayer::runReportingErrors(application, [&](coreplayer::PlayerToplevel*) {
    korvex::ClassClosure* optionsClass =
        toplevel->platformClass(scripts_platform_ids::kClass_NativeWindowInitOptions);
    korvex::ClassClosure* windowClass = toplevel->platformClass(scripts_platform_ids::kClass_NativeWindow);
    if (!optionsClass || !windowClass) return;
    korvex::Atom optionsArgs[1] = {optionsClass->toAtom()};
    korvex::Atom windowArgs[2] = {windowClass->toAtom(), optionsClass->construct(0, optionsArgs)};
    application->setMainWindow(static_cast<coreplayer::EventDispatcherObject*>(
        coreplayer::objectOfAtom(windowClass->construct(1, windowArgs))));
  });
}

std::string descriptorPath(const std::string& bundlePath) {
  return bundlePath + "/META-INF/TARRO/application.xml";
}

enum class DescriptorFile { kRead, kMissing, kTooLarge };

// The whole file, capped: one byte past the cap tells an oversized file from one of exactly the cap.
DescriptorFile readDescriptorFile(const std::string& path, std::vector<uint8_t>* bytes) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return DescriptorFile::kMissing;
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) return DescriptorFile::kMissing;
  bytes->resize(kMaxDescriptorBytes + 1);
  const size_t n = std::fread(bytes->data(), 1, bytes->size(), file.get());
  if (std::ferror(file.get())) return DescriptorFile::kMissing;
  if (n > kMaxDescriptorBytes) return DescriptorFile::kTooLarge;
  bytes->resize(n);
  return DescriptorFile::kRead;
}

std::string text(korvex::AvmCore* core, korvex::Atom value) {
  korvex::StringUtf8Buffer b(core->atomToString(value));
  return std::string(b.c_str(), size_t(b.length()));
}

// The descriptor's bytes through the core library: a ByteArray holding them, its text, and an XML object of
// that text. A text that is not one well-formed element throws (TypeError from the parser, or error 1088
// for a document without a root element).
korvex::ScriptObject* parseDescriptor(coreplayer::PlayerToplevel* toplevel,
                                      const std::vector<uint8_t>& bytes) {
  korvex::ClassClosure* byteArrayClass = toplevel->builtinClass(scripts_core_ids::kClass_ByteArray);
  korvex::Atom byteArrayArgs[1] = {byteArrayClass->toAtom()};
  auto* byteArray = static_cast<korvex::ByteArrayObject*>(reinterpret_cast<korvex::ScriptObject*>(
      korvex::atomPointer(byteArrayClass->construct(0, byteArrayArgs))));
  byteArray->array().write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  korvex::String* source = byteArray->toStringNative();
  korvex::ClassClosure* xmlClass = toplevel->builtinClass(scripts_core_ids::kClass_XML);
  korvex::Atom xmlArgs[2] = {xmlClass->toAtom(), source->toAtom()};
  auto* xml = reinterpret_cast<korvex::XMLObject*>(korvex::atomPointer(xmlClass->construct(1, xmlArgs)));
  if (!xml->node() || xml->node()->kind() != korvex::kXmlElement) toplevel->throwTypeError(1088);
  return xml;
}

// The root movie's load has ended (a later run-loop turn, outside any entry).
void rootLoadEnded(TARRORuntime& runtime, bool complete) {
  CTPlayer* player = runtime.player();
  if (!player) return;
  if (!complete) {
    host::logf(1, "application start: the root movie did not load completely\n");
    return;
  }
  ShellTrace::line("root.loaded");
  player->enter([&] {
    if (ApplicationObject* application = runtime.application()) application->rootContentLoaded(nullptr);
  });
}

}  // namespace

InitialWindow* initialWindow() {
  return gInitialWindow.get();
}

RootContentLocation rootContentLocation(const std::string& content, const std::string& bundlePath) {
  RootContentLocation location;
  if (content.compare(0, 7, "http://") == 0) {
    std::string parent = bundlePath;
    while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
    const size_t slash = parent.rfind('/');
    parent = slash == std::string::npos ? "." : slash == 0 ? "/" : parent.substr(0, slash);
    location.applicationDirectory = parent + (parent.back() == '/' ? "" : "/") + "TARRO.app/TestApps/URL/";
    location.rootUrl = content;
  } else {
    location.applicationDirectory = bundlePath;
    location.rootUrl = "app:/" + content;
  }
  return location;
}

void enterApplication(const std::vector<std::string>& arguments, TARRORuntime& runtime) {
  CTPlayer* player = runtime.player();
  if (!player) return;
  player->enter([&] { loadApplicationDescriptor(arguments, runtime); });
}

void loadApplicationDescriptor(const std::vector<std::string>& arguments, TARRORuntime& runtime) {
  coreplayer::PlayerAvmCore* core = runtime.avmCore();
  coreplayer::PlayerToplevel* toplevel = runtime.toplevel();
  const std::string path = descriptorPath(host::Bundle::main().path());
  std::vector<uint8_t> bytes;
  switch (readDescriptorFile(path, &bytes)) {
    case DescriptorFile::kMissing:
      ShellTrace::line("descriptor.missing");
      host::logf(1, "application start: no application descriptor at %s; nothing is started\n", path.c_str());
      return;
    case DescriptorFile::kTooLarge:
      host::logf(1, "application start: %s is larger than %zu bytes; nothing is started\n", path.c_str(),
                 kMaxDescriptorBytes);
      return;
    case DescriptorFile::kRead:
      break;
  }
  if (!core || !toplevel) {
    host::logf(1, "application start: the player has no script VM; nothing is started\n");
    return;
  }
  host::CTAppDescriptor& descriptor = host::CTAppDescriptor::activeDescriptor();
  korvex::ExceptionFrame frame(core, korvex::ExceptionFrame::kHandle);
  try {
    korvex::ScriptObject* xml = parseDescriptor(toplevel, bytes);
    ShellTrace::line("descriptor.read");
    // The player reads its own settings (render mode, name) from the same descriptor.
    runtime.setPlayerDescriptor(PackagedDescriptor::read(
        static_cast<korvex::XMLObject*>(xml)->node(), host::descriptorApiVersion(descriptor.namespaceURI())));
    descriptor.args = arguments;
    runtime.initApplicationIdentity(descriptor.appID(), "");
    if (ApplicationObject* application = runtime.application()) {
      application->setDescriptor(xml);
      application->version = descriptor.version();
    }
    startInitialWindow(descriptor, runtime);
    frame.endTry();
  } catch (const korvex::ScriptThrow& thrown) {
    frame.beginCatch();
    host::logf(1, "application start: %s; nothing is started\n",
               text(core, thrown.exception->value()).c_str());
  }
}

void startInitialWindow(host::CTAppDescriptor& descriptor, TARRORuntime& runtime) {
  TARRORuntime* owner = &runtime;
  runtime.windowClosedHook = [owner](CTWindow* closing) { onWindowClosed(*owner, closing); };
  // "normal", "standard", neither transparent, minimizable, maximizable nor resizable.
  NativeWindowInitOptions options;
  const RootContentLocation location =
      rootContentLocation(descriptor.initialWindowContent(), host::Bundle::main().path());
  if (ApplicationObject* application = runtime.application())
    application->applicationDirectory = location.applicationDirectory;
  runtime.setRootContentSecurity(location.rootUrl);
  loadExtensionsAndRootMovie(location.rootUrl, descriptor.initialWindowTitle(), options, descriptor,
                             descriptor.namespaceURI(), runtime);
}

bool loadExtensionsAndRootMovie(const std::string& rootUrl, const std::string& title,
                                const NativeWindowInitOptions& options, host::CTAppDescriptor& descriptor,
                                const std::string& namespaceURI, TARRORuntime& runtime) {
  runtime.maxSWFMajorVersion = descriptor.maxSWFMajorVersion();
  if (!runtime.checkRootSwfVersion(rootUrl, host::descriptorApiVersion(namespaceURI)))
    runtime.toplevel()->throwError(kRootVersionTooHighError);
  const std::vector<std::string> ids = descriptor.extensions();
  const std::string root = extensionsRoot(host::Bundle::main().path());
  if (auto chosen = selectExtensionPlatforms(root, ids))
    registerPackagedExtensions(runtime.toplevel(), root, *chosen);

  gInitialWindow = std::make_unique<InitialWindow>();
  gInitialWindow->options = options;
  gInitialWindow->title = title;
  CTPlayer* player = runtime.player();
  // The initial window's platform half: the player bound to the root controller's stage view, which makes
  // the window glue (CTWindow) with its View.
  if (CTAppController* delegate = CTAppController::shared()) {
    CTStandaloneViewController* controller = delegate->controller();
    CTStandaloneView* view = controller ? controller->standaloneView() : nullptr;
    if (view && view->stageView() && player->getStageView() != view->stageView())
      player->attachStageView(view->stageView());
  }
  ShellTrace::line("window.initial type=" + options.type + " chrome=" + options.systemChrome);
  makeMainWindowObject(runtime);

  TARRORuntime* owner = &runtime;
  if (ApplicationObject* application = runtime.application())
    application->invokeHook = [owner] { dispatchInvokeEvent(*owner); };
  runtime.setLoadServices(
      std::make_unique<AppFileLoadServices>(player, host::Bundle::main().path(), &player->mainRunLoop(),
                                            [owner](bool complete) { rootLoadEnded(*owner, complete); }));
  ShellTrace::line("root.load " + rootUrl);
  return player->loadMovie(rootUrl);
}

void registerPackagedExtensions(coreplayer::PlayerToplevel* toplevel, const std::string& root,
                                const std::vector<ExtensionInfo>& extensions) {
  if (!toplevel) return;
  korvex::AvmCore* core = toplevel->core();
  auto text = [core](const std::string& s) { return core->newStringUTF8Cstr(s.c_str()); };
  for (const ExtensionInfo& info : extensions) {
    struct stat st {};
    const std::string folder = root + "/" + info.extensionId;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    coreplayer::loadExtension(toplevel, text(info.extensionId), text(folder), text("file://" + folder),
                              text(info.platformName), info.isAppDeployed, text(info.nativeLibName),
                              text(info.initializerName),
                              info.finalizerName ? text(*info.finalizerName) : nullptr);
  }
}

void dispatchInvokeEvent(TARRORuntime& runtime) {
  coreplayer::PlayerAvmCore* core = runtime.avmCore();
  CTPlayer* player = runtime.player();
  if (!core || !player || !player->isRootPlayer()) return;
  // A window object made before any code ran gets the Stage that the root movie's script made.
  ApplicationObject* application = runtime.application();
  if (auto* window =
          dynamic_cast<coreplayer::WindowObject*>(application ? application->mainWindow() : nullptr))
    if (!window->stage()) window->setStage(core->stage());
  if (gInitialWindow) {
    ShellTrace::line("event resize");
    if (CTWindow* window = windowOf(*player)) window->activate();
  }
  ShellTrace::line("event status code=primary level=status");
  InvokeArguments invoke = invokeArguments(host::CTAppDescriptor::activeDescriptor(), runtime.apiVersion);
  // A notification's payload has no event form here: it is traced only.
  if (application && !invoke.payload)
    application->dispatchInvoke(invoke.strings, invoke.reason);
  else
    ShellTrace::line(invokeTraceLine(invoke));
}

void onWindowClosed(TARRORuntime& runtime, CTWindow* closing) {
  gInitialWindow.reset();
  // The player has one window here, its main one: a window that is still open keeps the application
  // running. (The close that called this runs the full collection next.)
  if (CTPlayer* player = runtime.player()) {
    CTWindow* main = windowOf(*player);
    if (main && main != closing && !main->isClosed()) return;
  }
  ApplicationObject* application = runtime.application();
  if (!application) {
    runtime.exitWithCode(0);
    return;
  }
  if (!application->autoExit) return;
  // "exiting" first: a listener that prevents it keeps the application running.
  ShellTrace::line("event exiting");
  if (application->dispatchExiting())
    runtime.cancelExit();
  else
    runtime.exitWithCode(0);
}

// ---- the descriptor's settings for the player

namespace {

std::string descriptorText(korvex::String* s) {
  if (!s) return std::string();
  korvex::StringUtf8Buffer b(s);
  return std::string(b.c_str(), size_t(b.length()));
}

korvex::String* descriptorUri(const korvex::XmlTreeNode* node) {
  korvex::Namespace* ns = node->nameNamespace();
  return ns ? ns->uri() : nullptr;
}

bool sameDescriptorText(korvex::String* a, korvex::String* b) {
  if (a == b) return true;
  return a && b && descriptorText(a) == descriptorText(b);
}

// The element's text: its text and CDATA children, in order.
std::string descriptorElementText(const korvex::XmlTreeNode* element) {
  std::string text;
  for (uint32_t i = 0; i < element->childCount(); i++) {
    const korvex::XmlTreeNode* child = element->childAt(i);
    if (child && (child->kind() == korvex::kXmlText || child->kind() == korvex::kXmlCData))
      text += descriptorText(child->textValue());
  }
  return text;
}

}  // namespace

std::unique_ptr<PackagedDescriptor> PackagedDescriptor::read(const korvex::XmlTreeNode* root,
                                                             int32_t namespaceIndex) {
  auto descriptor = std::make_unique<PackagedDescriptor>();
  descriptor->namespaceIndex_ = namespaceIndex;
  if (!root || root->kind() != korvex::kXmlElement) return descriptor;
  korvex::String* const own = descriptorUri(root);
  auto collect = [own](const korvex::XmlTreeNode* parent, Elements* out, const korvex::XmlTreeNode** window) {
    for (uint32_t i = 0; i < parent->childCount(); i++) {
      const korvex::XmlTreeNode* child = parent->childAt(i);
      if (!child || child->kind() != korvex::kXmlElement || !child->hasName()) continue;
      if (!sameDescriptorText(descriptorUri(child), own)) continue;
      const std::string name = descriptorText(child->localName());
      if (window && !*window && name == "initialWindow") *window = child;
      out->emplace_back(name, descriptorElementText(child));
    }
  };
  const korvex::XmlTreeNode* window = nullptr;
  collect(root, &descriptor->application_, &window);
  if (window) collect(window, &descriptor->initialWindow_, nullptr);
  return descriptor;
}

namespace {

// Set once by the main program before the launch reads any descriptor.
std::string& renderModeOverride() {
  static std::string mode;
  return mode;
}

}  // namespace

void PackagedDescriptor::setRenderModeOverride(std::string mode) {
  renderModeOverride() = std::move(mode);
}

std::optional<std::string> PackagedDescriptor::initialWindowElement(const char* localName) const {
  if (!renderModeOverride().empty() && std::string_view(localName) == "renderMode")
    return renderModeOverride();
  return find(initialWindow_, localName);
}

std::optional<std::string> PackagedDescriptor::find(const Elements& elements, const char* localName) {
  for (const auto& [name, text] : elements)
    if (name == localName) return text;
  return std::nullopt;
}

}  // namespace ios
