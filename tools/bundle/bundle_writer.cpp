// Writing a bundle: the folder tree first, then each file whole. The Info.plist goes through the platform's
// property-list writer, so that the shell reads back exactly what was meant.
#include "tools/bundle/bundle_writer.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/host/settings/descriptor_namespaces.h"
#include "tools/bundle/runtime_resources.h"

namespace tarro::bundle {

namespace fs = std::filesystem;

namespace {

bool writeFile(const fs::path& path, const void* data, size_t size, std::string* error) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (ec || !out) {
    *error = "cannot write " + path.string();
    return false;
  }
  return true;
}

bool writeText(const fs::path& path, const std::string& text, std::string* error) {
  return writeFile(path, text.data(), text.size(), error);
}

std::string escapeXml(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string bundleIdOf(const BundleSpec& spec) {
  return spec.bundleId.empty() ? defaultBundleId(spec.name) : spec.bundleId;
}

host::PlistValue infoOf(const BundleSpec& spec) {
  host::PlistValue info = host::PlistValue::dict();
  info.set("CFBundleIdentifier", host::PlistValue::string(bundleIdOf(spec)));
  info.set("CFBundleExecutable", host::PlistValue::string(spec.name));
  info.set("CFBundleName", host::PlistValue::string(spec.name));
  info.set("CFBundleShortVersionString", host::PlistValue::string("1.0"));
  // The root content, as packagers write it: the movie's file name, which "app:/" finds in the bundle.
  info.set("CTInitialWindowContent", host::PlistValue::string(spec.name + ".swf"));
  if (!spec.extensions.empty()) {
    host::PlistValue ids = host::PlistValue::array();
    for (const ExtensionSpec& e : spec.extensions) ids.append(host::PlistValue::string(e.id));
    info.set("Extensions", ids);
  }
  if (const host::PlistValue::Dict* extra = spec.info.asDict()) {
    for (const auto& [key, value] : *extra) info.set(key, value);
  }
  return info;
}

}  // namespace

std::string defaultBundleId(const std::string& name) {
  std::string id = "com.quarnel.tarro.";
  for (char c : name) {
    bool keep =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    id += keep ? c : '-';
  }
  return id;
}

std::string applicationDescriptorText(const BundleSpec& spec) {
  std::string ns = host::descriptorNamespaceURI(host::kRuntimeDescriptorVersion);
  return "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\n"
         "<application xmlns=\"" +
         ns +
         "\">\n"
         "  <id>" +
         escapeXml(bundleIdOf(spec)) +
         "</id>\n"
         "  <filename>" +
         escapeXml(spec.name) +
         "</filename>\n"
         "  <versionNumber>1.0</versionNumber>\n"
         "  <initialWindow>\n"
         "    <content>" +
         escapeXml(spec.name) +
         ".swf</content>\n"
         "  </initialWindow>\n"
         "</application>\n";
}

std::string extensionDescriptorText(const ExtensionSpec& extension) {
  std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<extension>\n  <id>" +
                     escapeXml(extension.id) + "</id>\n  <versionNumber>1.0</versionNumber>\n  <platforms>\n";
  for (const ExtensionPlatform& p : extension.platforms) {
    text += "    <platform name=\"" + escapeXml(p.name) + "\">\n      <applicationDeployment>\n";
    if (!p.nativeLibrary.empty())
      text += "        <nativeLibrary>" + escapeXml(p.nativeLibrary) + "</nativeLibrary>\n";
    if (!p.initializer.empty())
      text += "        <initializer>" + escapeXml(p.initializer) + "</initializer>\n";
    if (!p.finalizer.empty()) text += "        <finalizer>" + escapeXml(p.finalizer) + "</finalizer>\n";
    text += "      </applicationDeployment>\n    </platform>\n";
  }
  text += "  </platforms>\n</extension>\n";
  return text;
}

bool writeBundle(const std::string& parentDir, const BundleSpec& spec, std::string* bundlePath,
                 std::string* error) {
  if (spec.name.empty() || spec.name.find('/') != std::string::npos || spec.name == "." ||
      spec.name == "..") {
    *error = "bad bundle name \"" + spec.name + "\"";
    return false;
  }
  const fs::path root = fs::path(parentDir) / (spec.name + ".app");
  std::error_code ec;
  fs::remove_all(root, ec);
  fs::create_directories(root, ec);
  if (ec) {
    *error = "cannot make " + root.string() + ": " + ec.message();
    return false;
  }
  if (host::writePropertyListFile((root / "Info.plist").string(), infoOf(spec)) != host::PlistStatus::kOk) {
    *error = "cannot write " + (root / "Info.plist").string();
    return false;
  }
  if (!writeFile(root / (spec.name + ".swf"), spec.movie.data(), spec.movie.size(), error)) return false;
  for (const RuntimeResource& r : runtimeResources()) {
    if (!writeFile(root / "Versions" / "1.0" / "Resources" / r.name, r.bytes, r.size, error)) return false;
  }
  const fs::path meta = root / "META-INF" / "TARRO";
  switch (spec.descriptor) {
    case DescriptorForm::kWellFormed:
      if (!writeText(meta / "application.xml", applicationDescriptorText(spec), error)) return false;
      break;
    case DescriptorForm::kMalformed: {
      // Cut inside an element: no XML reader takes it.
      std::string text = applicationDescriptorText(spec);
      if (!writeText(meta / "application.xml", text.substr(0, text.find("<filename>") + 6), error))
        return false;
      break;
    }
    case DescriptorForm::kAbsent:
      break;
  }
  for (const ExtensionSpec& e : spec.extensions) {
    if (!e.writeFolder) continue;
    if (e.id.empty() || e.id.find('/') != std::string::npos || e.id[0] == '.') {
      *error = "bad extension id \"" + e.id + "\"";
      return false;
    }
    const fs::path file = meta / "extensions" / e.id / "META-INF" / "NEX" / "extension.xml";
    if (!writeText(file, e.descriptorText.empty() ? extensionDescriptorText(e) : e.descriptorText, error)) {
      return false;
    }
  }
  *bundlePath = root.string();
  return true;
}

bool writeMovieBundle(const std::string& moviePath, const std::string& parentDir, std::string* bundlePath,
                      std::string* error) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(moviePath, ec);
  std::ifstream in(moviePath, std::ios::binary);
  if (ec || !in) {
    *error = "cannot read " + moviePath;
    return false;
  }
  if (size > uintmax_t(kMaxMovieFileBytes)) {
    *error = moviePath + " is too large for a movie";
    return false;
  }
  BundleSpec spec;
  spec.movie.resize(size_t(size));
  in.read(reinterpret_cast<char*>(spec.movie.data()), std::streamsize(size));
  if (!in) {
    *error = "cannot read " + moviePath;
    return false;
  }
  // The signature and the version byte: compressed movies are accepted too, the player checks the rest.
  static const char* const kSignatures[] = {"FWS", "CWS", "ZWS"};
  bool movie = false;
  for (const char* s : kSignatures)
    movie |= spec.movie.size() >= 8 && std::memcmp(spec.movie.data(), s, 3) == 0;
  if (!movie) {
    *error = moviePath + " is not a movie";
    return false;
  }
  spec.name = fs::path(moviePath).stem().string();
  if (spec.name.empty() || spec.name == "." || spec.name == "..") spec.name = "movie";
  return writeBundle(parentDir, spec, bundlePath, error);
}

}  // namespace tarro::bundle
