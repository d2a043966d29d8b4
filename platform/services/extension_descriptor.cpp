// Reading an extension descriptor: one pass over the tokens, a stack of element names (local names, any
// prefix dropped) for the well-formedness check, and the <platform> entries collected on the way. A platform
// entry without a name, a field given twice, or a native library without its initializer (or the reverse)
// is malformed and fails the read, so that a damaged descriptor never selects half an entry.
#include "platform/services/extension_descriptor.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "player/core/util/xml_tokenizer.h"

namespace coreplayer {

namespace {

// Descriptors are read with the rules of current content.
constexpr int32_t kDescriptorContentVersion = 40;

std::string localName(const char* name) {
  const char* colon = std::strrchr(name, ':');
  return colon ? colon + 1 : name;
}

bool isWhiteText(const std::string& text) {
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  return true;
}

class DescriptorReader {
 public:
  explicit DescriptorReader(std::vector<CTExtensionPlatform>* out) : out_(out) {}

  bool read(const char* text) {
    XmlTokenizer tokenizer;
    tokenizer.setSource(text, kDescriptorContentVersion, false, false, false);
    XmlToken token;
    const size_t length = std::strlen(text);
    // Every token but a last empty text moves the reader on, so the text's length bounds the loop.
    for (size_t steps = 0; steps <= length + 1; steps++) {
      const int32_t result = tokenizer.nextToken(&token, xmlEntityTable());
      if (result == kXmlEnd) return rootClosed_ && stack_.empty();
      if (result != kXmlOk) return false;
      if (!take(token)) return false;
    }
    return false;
  }

 private:
  bool take(const XmlToken& token) {
    switch (token.kind) {
      case kXmlTokenDeclaration:
      case kXmlTokenDoctype:
        return stack_.empty() && !rootClosed_;
      case kXmlTokenText:
        return text(token.text());
      case kXmlTokenCdata:
        return text(token.text());  // the tokenizer gives the body alone
      case kXmlTokenElement:
        return token.text()[0] == '/' ? close(localName(token.text() + 1)) : open(token);
      default:
        return true;
    }
  }

  bool text(const std::string& t) {
    if (stack_.empty()) return isWhiteText(t);
    if (field_) *field_ += t;
    return true;
  }

  bool open(const XmlToken& token) {
    if (rootClosed_ || stack_.size() >= CTExtensionDescriptor::kMaxDepth) return false;
    const std::string name = localName(token.text());
    if (name.empty()) return false;
    if (stack_.empty() && name != "extension") return false;
    const std::string parent = stack_.empty() ? "" : stack_.back();
    if (name == "platform" && parent == "platforms") {
      // An entry inside another entry (through a nested "platforms") is malformed.
      if (entry_) return false;
      const char* platformName = token.getAttribute("name");
      if (!platformName || !*platformName) return false;
      entry_ = std::make_unique<Entry>();
      entry_->platform.platformName = platformName;
    } else if (entry_ && parent == "platform" &&
               (name == "applicationDeployment" || name == "deviceDeployment")) {
      if (entry_->deployment) return false;
      entry_->deployment = true;
      entry_->platform.extIsAppDeployed = name == "applicationDeployment";
    } else if (entry_ && isFieldName(name) &&
               (parent == "applicationDeployment" || parent == "deviceDeployment")) {
      if (!(field_ = fieldNamed(name))) return false;
    }
    if (token.emptyElement) return close(name, /*opened=*/false);
    stack_.push_back(name);
    return true;
  }

  bool close(const std::string& name, bool opened = true) {
    if (opened) {
      if (stack_.empty() || stack_.back() != name) return false;
      stack_.pop_back();
    }
    if (field_ && isFieldName(name)) {
      field_ = nullptr;
    } else if (entry_ && name == "platform" && (stack_.empty() || stack_.back() == "platforms")) {
      if (!finishEntry()) return false;
    }
    if (stack_.empty()) rootClosed_ = true;
    return true;
  }

  static bool isFieldName(const std::string& name) {
    return name == "nativeLibrary" || name == "initializer" || name == "finalizer";
  }

  // The field a field element of a deployment fills; null when it was given before.
  std::string* fieldNamed(const std::string& name) {
    std::optional<std::string>* slot = name == "nativeLibrary" ? &entry_->library
                                       : name == "initializer" ? &entry_->initializer
                                                               : &entry_->finalizer;
    if (slot->has_value()) return nullptr;
    slot->emplace();
    return &**slot;
  }

  bool finishEntry() {
    Entry& e = *entry_;
    if (e.library.has_value() != e.initializer.has_value()) return false;
    if (e.library && (e.library->empty() || e.initializer->empty())) return false;
    e.platform.nativeLibrary = e.library.value_or("");
    e.platform.initializerName = e.initializer.value_or("");
    if (e.finalizer && !e.finalizer->empty()) e.platform.finalizerName = *e.finalizer;
    out_->push_back(std::move(e.platform));
    field_ = nullptr;
    entry_.reset();
    return true;
  }

  struct Entry {
    CTExtensionPlatform platform;
    bool deployment = false;
    std::optional<std::string> library, initializer, finalizer;
  };

  std::vector<CTExtensionPlatform>* out_;
  std::vector<std::string> stack_;
  std::unique_ptr<Entry> entry_;
  std::string* field_ = nullptr;
  bool rootClosed_ = false;
};

}  // namespace

bool CTExtensionDescriptor::initWithText(const char* bytes, size_t length) {
  platforms_.clear();
  if (length > kMaxFileBytes || std::memchr(bytes, 0, length)) return false;
  std::string text(bytes, length);
  std::vector<CTExtensionPlatform> platforms;
  if (!DescriptorReader(&platforms).read(text.c_str())) return false;
  platforms_ = std::move(platforms);
  return true;
}

bool CTExtensionDescriptor::initWithContentsOfFile(const std::string& path) {
  platforms_.clear();
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) return false;
  // One byte past the cap tells an oversized file from one of exactly the cap.
  std::vector<char> bytes(kMaxFileBytes + 1);
  const size_t n = std::fread(bytes.data(), 1, bytes.size(), file.get());
  if (std::ferror(file.get()) || n > kMaxFileBytes) return false;
  return initWithText(bytes.data(), n);
}

}  // namespace coreplayer
