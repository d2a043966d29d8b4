// Reading an extension descriptor: one pass over the tokens with a stack of open elements (local names,
// any prefix dropped) for the well-formedness check and the namespace bindings in scope, and the element
// rules of the header applied on the way. Text is collected per element occurrence: the character data of
// one element, however the tokenizer splits it (text runs, CDATA sections), makes one value, and a later
// element of the same name replaces it.
#include "platform/services/extension_descriptor.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "player/core/util/xml_tokenizer.h"

namespace coreplayer {

namespace {

// Descriptors are read with the rules of current content.
constexpr int32_t kDescriptorContentVersion = 40;

std::string localName(const std::string& name) {
  const size_t colon = name.rfind(':');
  return colon == std::string::npos ? name : name.substr(colon + 1);
}

std::string prefixOf(const std::string& name) {
  const size_t colon = name.rfind(':');
  return colon == std::string::npos ? std::string() : name.substr(0, colon);
}

bool isWhiteText(const std::string& text) {
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  return true;
}

}  // namespace

class DescriptorReader {
 public:
  explicit DescriptorReader(CTExtensionDescriptor* out) : out_(out) {}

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
  struct Open {
    std::string qualifiedName;
    size_t bindings;  // the size of bindings_ before this element's own declarations
  };
  struct Binding {
    std::string prefix;
    std::string uri;
  };

  bool take(const XmlToken& token) {
    switch (token.kind) {
      case kXmlTokenDeclaration:
        return stack_.empty() && !rootClosed_;
      case kXmlTokenDoctype:
        // No document type is read: a DTD could declare entities or reach for external ones.
        return false;
      case kXmlTokenText:
      case kXmlTokenCdata:  // the tokenizer gives the body alone
        return text(token.text());
      case kXmlTokenElement:
        return token.text()[0] == '/' ? close(token.text() + 1) : open(token);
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
    const std::string qualified = token.text();
    const std::string name = localName(qualified);
    if (name.empty()) return false;
    if (stack_.empty() && name != "extension") return false;
    const size_t before = bindings_.size();
    for (const XmlAttribute* a = token.attributes; a; a = a->next) {
      const std::string attribute = a->name;
      if (attribute == "xmlns")
        bindings_.push_back({"", a->value});
      else if (attribute.compare(0, 6, "xmlns:") == 0)
        bindings_.push_back({attribute.substr(6), a->value});
    }
    element(name, qualified, token);
    if (token.emptyElement) {
      end(name);
      bindings_.resize(before);
      if (stack_.empty()) rootClosed_ = true;
      return true;
    }
    stack_.push_back({qualified, before});
    return true;
  }

  bool close(const std::string& qualified) {
    if (stack_.empty() || stack_.back().qualifiedName != qualified) return false;
    bindings_.resize(stack_.back().bindings);
    stack_.pop_back();
    end(localName(qualified));
    if (stack_.empty()) rootClosed_ = true;
    return true;
  }

  // Element start: the rules of the header.
  void element(const std::string& name, const std::string& qualified, const XmlToken& token) {
    field_ = nullptr;
    if (name == "extension") {
      out_->namespaceUri_ = uriOf(prefixOf(qualified));
    } else if (name == "platforms") {
      out_->platforms_.clear();
    } else if (name == "platform") {
      current_ = std::make_unique<CTExtensionPlatform>();
      const char* platformName = token.getAttribute("name");
      current_->platformName = platformName ? platformName : "";
    } else if (name == "applicationDeployment" || name == "deviceDeployment") {
      if (current_) current_->extIsAppDeployed = name == "applicationDeployment";
    } else if (name == "id") {
      field_ = &out_->extensionId_;
    } else if (name == "versionNumber") {
      field_ = &out_->versionNumber_;
    } else if (current_ && name == "nativeLibrary") {
      field_ = &current_->nativeLibrary;
    } else if (current_ && name == "initializer") {
      field_ = &current_->initializerName;
    } else if (current_ && name == "finalizer") {
      current_->finalizerName.emplace();
      field_ = &*current_->finalizerName;
    }
    if (field_) field_->clear();
  }

  void end(const std::string& name) {
    field_ = nullptr;
    if (name == "platform" && current_) {
      if (current_->finalizerName && current_->finalizerName->empty()) current_->finalizerName.reset();
      out_->platforms_.push_back(std::move(*current_));
      current_.reset();
    }
  }

  // The URI a prefix is bound to in scope ("" for the default namespace); empty when unbound.
  std::string uriOf(const std::string& prefix) const {
    for (size_t i = bindings_.size(); i-- > 0;)
      if (bindings_[i].prefix == prefix) return bindings_[i].uri;
    return "";
  }

  CTExtensionDescriptor* out_;
  std::vector<Open> stack_;
  std::vector<Binding> bindings_;
  std::unique_ptr<CTExtensionPlatform> current_;
  std::string* field_ = nullptr;
  bool rootClosed_ = false;
};

void CTExtensionDescriptor::clear() {
  platforms_.clear();
  namespaceUri_.clear();
  extensionId_.clear();
  versionNumber_.clear();
}

bool CTExtensionDescriptor::initWithText(const char* bytes, size_t length) {
  clear();
  if (length > kMaxFileBytes || std::memchr(bytes, 0, length)) return false;
  std::string text(bytes, length);
  CTExtensionDescriptor read;
  if (!DescriptorReader(&read).read(text.c_str())) return false;
  *this = std::move(read);
  return true;
}

bool CTExtensionDescriptor::initWithContentsOfFile(const std::string& path) {
  clear();
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) return false;
  // One byte past the cap tells an oversized file from one of exactly the cap.
  std::vector<char> bytes(kMaxFileBytes + 1);
  const size_t n = std::fread(bytes.data(), 1, bytes.size(), file.get());
  if (std::ferror(file.get()) || n > kMaxFileBytes) return false;
  return initWithText(bytes.data(), n);
}

}  // namespace coreplayer
