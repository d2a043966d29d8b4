// CTAppDescriptor: the application's settings from the bundle's Info.plist. Each accessor reads its key
// once, takes the built-in default when the key is missing (or holds a value of a type the setting cannot
// use), and keeps the answer for the life of the object. It also carries the launch values the application
// delegate learns (arguments, URL to open, notification payload) for the invoke event.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/host/plist/property_list.h"
#include "platform/host/settings/bundle.h"
#include "platform/host/settings/device_info.h"

namespace host {

class CTAppDescriptor {
 public:
  CTAppDescriptor(const Bundle& bundle, DeviceInfo device);

  // The descriptor every part of the shell uses: the main bundle on this device, made on first use.
  static CTAppDescriptor& activeDescriptor();
  // The defaults alone (the main bundle's names, no Info.plist keys).
  static const CTAppDescriptor& defaultDescriptor();

  // String settings with a default.
  const std::string& initialWindowContent()
      const;  // "CTInitialWindowContent"; folder + "/" + executable + ".swf"
  const std::string& initialWindowTitle() const;    // "CTInitialWindowTitle"; "TestApp"
  const std::string& version() const;               // "CFBundleShortVersionString"; "1.0"
  const std::string& namespaceURI() const;          // "CTNamespaceURI"; the 2.7 descriptor namespace
  const std::string& appID() const;                 // "CFBundleIdentifier"; "com.quarnel.tarro.TestApp"
  const std::string& softKeyboardBehavior() const;  // "CTSoftKeyboardBehavior"; "pan"
  const std::string& displayMode() const;           // "CTRequestedDisplayResolution"; "standard"
  // "renderMode", default "auto"; "cpu" on the machines listed in "CTForceRenderModeCPUDevices". Decided on
  // the first call.
  const std::string& renderMode() const;
  // "DebugHost"; no default.
  const std::optional<std::string>& debugHost() const;

  // String settings without a default: absent stays absent (and is looked up again next time).
  std::optional<std::string> forceRenderModeCPUDevices() const;
  std::optional<std::string> displayModeExcludedDevices() const;
  // "Extensions": the extension ids (entries that are not strings are skipped); empty when absent.
  std::vector<std::string> extensions() const;

  bool debugMode() const;                   // "DebugMode"; NO
  bool enablePingback() const;              // "EnablePingback"; NO
  bool pushNotificationEnabled() const;     // "CTPushNotificationEnabled"; NO
  bool autoOrients() const;                 // "CTAutoOrients"; NO
  bool wantsFullScreen() const;             // "UIStatusBarHidden"; YES
  bool exitsOnSuspend() const;              // "UIApplicationExitsOnSuspend"; NO
  bool resolveURLAgainstRootSWF() const;    // "CTResolveURLAgainstRootSWF"; NO
  bool wantsTextureUploadTracking() const;  // "CTTextureUploadTracking"; NO
  int incomingDebugPort() const;            // "incomingDebugPort"; -1
  int maxSWFMajorVersion() const;           // "CTMaxSWFMajorVersion"; 44
  bool wantsLandscape() const;              // "CTAspectRatio" equals "landscape"
  bool wantsPortrait() const;               // "CTAspectRatio" equals "portrait"
  // The orientation mode of the full-screen size: 1 portrait, 2 landscape, 0 any.
  int orientationMode() const;
  bool hasDefaultOrientation() const;  // "UIInterfaceOrientation" is present
  bool isPadDevice() const;            // the device model equals "iPad"
  bool initialWindowVisible() const { return false; }

  // Launch values, set by the application delegate and read by the invoke event.
  std::vector<std::string> args;
  std::string urlToOpen;
  std::string sourceApp;
  std::string annotation;
  PlistValue notificationPayload;
  bool landscapeImageAbsent = false;

  // The bundle the settings are read from.
  const Bundle& bundle() const { return bundle_; }

 private:
  const PlistValue* value(const char* key) const { return bundle_.infoValue(key); }
  const std::string& stringSetting(std::optional<std::string>& cache, const char* key,
                                   const std::string& fallback) const;
  std::optional<std::string> optionalString(const char* key) const;
  bool boolSetting(std::optional<bool>& cache, const char* key, bool fallback) const;
  int intSetting(std::optional<int>& cache, const char* key, int fallback) const;

  Bundle bundle_;
  DeviceInfo device_;
  std::string defaultContent_;

  mutable std::optional<std::string> initialWindowContent_, initialWindowTitle_, version_, namespaceURI_,
      appID_, softKeyboardBehavior_, displayMode_, renderMode_;
  mutable std::optional<std::optional<std::string>> debugHost_;
  mutable std::optional<bool> debugMode_, enablePingback_, pushNotificationEnabled_, autoOrients_,
      wantsFullScreen_, exitsOnSuspend_, resolveURLAgainstRootSWF_, wantsTextureUploadTracking_;
  mutable std::optional<int> incomingDebugPort_, maxSWFMajorVersion_;
};

// True when `machine` is named by the space-separated `list`: an entry with a comma must equal it, an entry
// without one must be a prefix of it.
bool machineListMatches(const std::string& list, const std::string& machine);

}  // namespace host
