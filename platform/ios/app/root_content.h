// Starting the root content of a launched player: inside the player's entry the packaged application
// descriptor (META-INF/TARRO/application.xml) is read into the script world's XML, the launch arguments,
// the application id and the version are handed on, the initial window is made, the listed native
// extensions are chosen and the root movie's load begins. When the root movie has loaded, the invoke event
// tells the script world why the application started.
//
// A missing or malformed application.xml, or a root movie newer than the descriptor allows (error 3311),
// ends the start quietly for the script world, with one log line; nothing is loaded then.
//
// Until the script classes of the application layer work, the shell goes one narrow way beside each real
// call: the descriptor's bytes are read directly (at most 1 MiB) into a ByteArray and an XML object; the
// application object's fields live in the runtime's `ApplicationObject` record; the initial window is a
// plain record with its platform window; and every event (the window's "resize", the "status" and
// "invoke" events) is written to the shell trace instead of being dispatched.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/settings/app_descriptor.h"
#include "platform/ios/app/extension_selection.h"
#include "platform/ios/app/launch_arguments.h"
#include "player/core/player/core_player.h"

namespace coreplayer {
class PlayerToplevel;
}
namespace korvex {
class XmlTreeNode;
}

namespace ios {

class CTWindow;
class TARRORuntime;

// The largest application.xml that is read.
constexpr size_t kMaxDescriptorBytes = 1 << 20;

// The packaged application descriptor as the player reads it: the texts of the root element's children and
// of the children of its "initialWindow" element, taken once from the descriptor's XML when the application
// starts. Only elements in the root element's own namespace count (a descriptor's settings live in its
// default namespace); the first element of a name wins.
class PackagedDescriptor final : public coreplayer::ApplicationDescriptor {
 public:
  // The settings of the descriptor whose root element is `root` (null: none at all); `namespaceIndex` is
  // the API version of the application's descriptor namespace.
  static std::unique_ptr<PackagedDescriptor> read(const korvex::XmlTreeNode* root,
                                                  int32_t namespaceIndex = kDefaultNamespaceVersionIndex);

  std::optional<std::string> initialWindowElement(const char* localName) const override;
  // The command line's render mode stands in for the initial window's "renderMode" of every descriptor
  // read afterwards (empty: the descriptor's own).
  static void setRenderModeOverride(std::string mode);
  std::optional<std::string> applicationElement(const char* localName) const override {
    return find(application_, localName);
  }
  int32_t namespaceVersionIndex() const override { return namespaceIndex_; }

 private:
  using Elements = std::vector<std::pair<std::string, std::string>>;
  static std::optional<std::string> find(const Elements& elements, const char* localName);

  Elements application_;
  Elements initialWindow_;
  int32_t namespaceIndex_ = kDefaultNamespaceVersionIndex;
};

// The options of the initial native window.
struct NativeWindowInitOptions {
  std::string type = "normal";
  std::string systemChrome = "standard";
  bool transparent = false;
  bool minimizable = false;
  bool maximizable = false;
  bool resizable = false;
};

// The initial window as the root content start keeps it; its platform window is the player's window glue
// (`CTWindow`), which the view layer makes when the stage view binds the player.
struct InitialWindow {
  NativeWindowInitOptions options;
  std::string title;
};

// Inside the player's entry guard: reads the packaged descriptor and starts the root content (nothing when
// the runtime has no player, or the guard refuses the entry).
void enterApplication(const std::vector<std::string>& arguments, TARRORuntime& runtime);

// The steps of the start, for the entry above (each runs inside the player's entry).
void loadApplicationDescriptor(const std::vector<std::string>& arguments, TARRORuntime& runtime);
void startInitialWindow(host::CTAppDescriptor& descriptor, TARRORuntime& runtime);
// False when the root movie was refused (error 3311) or its load did not start.
bool loadExtensionsAndRootMovie(const std::string& rootUrl, const std::string& title,
                                const NativeWindowInitOptions& options, host::CTAppDescriptor& descriptor,
                                const std::string& namespaceURI, TARRORuntime& runtime);
// Each chosen extension whose folder exists goes to the extension loader with its folder's path and file
// URL (the loader logs what it refuses).
void registerPackagedExtensions(coreplayer::PlayerToplevel* toplevel, const std::string& root,
                                const std::vector<ExtensionInfo>& extensions);

// The root content's URL and the application directory for a descriptor's initial content.
struct RootContentLocation {
  std::string rootUrl;  // "app:/<content>", or the "http://" content itself
  std::string
      applicationDirectory;  // the bundle, or for "http://" content its parent + "TARRO.app/TestApps/URL/"
};
RootContentLocation rootContentLocation(const std::string& initialWindowContent,
                                        const std::string& bundlePath);

// The platform player's invoke hook: the initial window's "resize" and activation, the "status" event with
// code "primary", then the invoke event with its reason and arguments. Nothing when the runtime has no
// player or no VM core.
void dispatchInvokeEvent(TARRORuntime& runtime);

// The runtime's window-closed hook (installed by the initial window's start), inside the player's entry:
// forgets the initial window; when no other window is left open and the application object's autoExit is
// on, "exiting" goes to the application object, and the application exits with code 0 unless a listener
// prevented it (the exit is then cancelled).
void onWindowClosed(TARRORuntime& runtime, CTWindow* closing);

// The process-wide initial window (null before the start and after the window closed).
InitialWindow* initialWindow();

}  // namespace ios
