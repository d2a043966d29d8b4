// The application bundle writer: a `<name>.app/` folder with its Info.plist, the root movie, the packaged
// descriptor META-INF/TARRO/application.xml and, for each extension, META-INF/TARRO/extensions/<id>/
// META-INF/NEX/extension.xml, and the runtime's own resources under Versions/1.0/Resources. The sample bundle
// of `make run`, the end-to-end fixtures and the main program's bundle around a bare movie are all written
// here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/plist/property_list.h"

namespace tarro::bundle {

// One platform entry of an extension's descriptor.
struct ExtensionPlatform {
  std::string name;  // "iPhone-ARM", "default", ...
  std::string nativeLibrary;
  std::string initializer;
  std::string finalizer;  // empty: none
};

struct ExtensionSpec {
  std::string id;
  std::vector<ExtensionPlatform> platforms;
  // When not empty, written as extension.xml in place of the descriptor made from `platforms`.
  std::string descriptorText;
  // False: the id is listed in Info.plist but its folder is not written.
  bool writeFolder = true;
};

enum class DescriptorForm { kWellFormed, kMalformed, kAbsent };

struct BundleSpec {
  // The folder is `name`.app, the executable `name`, the movie `name`.swf.
  std::string name = "Sample";
  // "CFBundleIdentifier"; empty gives "com.quarnel.tarro." + the name.
  std::string bundleId;
  std::vector<uint8_t> movie;
  DescriptorForm descriptor = DescriptorForm::kWellFormed;
  // Further Info.plist keys; they replace the written ones of the same name.
  host::PlistValue info = host::PlistValue::dict();
  // Listed under "Extensions" in Info.plist, in this order.
  std::vector<ExtensionSpec> extensions;
};

// Writes the bundle into `parentDir` (made when missing; an existing bundle of the name is replaced) and
// answers its path; false with a one-line reason in *error when a file cannot be written.
bool writeBundle(const std::string& parentDir, const BundleSpec& spec, std::string* bundlePath,
                 std::string* error);

// The packaged descriptor's text for the bundle described (its id, file name, version and root content).
std::string applicationDescriptorText(const BundleSpec& spec);
// An extension descriptor's text with the platform entries in order.
std::string extensionDescriptorText(const ExtensionSpec& extension);
// The bundle identifier a bundle of the name gets: "com.quarnel.tarro." + the name with every character
// but letters, digits, '-' and '.' made '-'.
std::string defaultBundleId(const std::string& name);

// A bare movie as the root content of a default bundle: the bundle is named after the movie's file name
// (without its extension) and written into `parentDir`, with the movie as its root content and the
// descriptor's defaults for the rest. False with a one-line reason when the file cannot be read or is not a
// movie (no "FWS", "CWS" or "ZWS" signature).
bool writeMovieBundle(const std::string& moviePath, const std::string& parentDir, std::string* bundlePath,
                      std::string* error);

// The largest movie file writeMovieBundle takes.
inline constexpr int64_t kMaxMovieFileBytes = int64_t{256} << 20;

}  // namespace tarro::bundle
