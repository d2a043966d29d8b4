#include "platform/ios/runtime/runtime_strings.h"

#include <cstring>
#include <optional>

#include "platform/host/config/text_encoding.h"
#include "platform/host/files/file_manager.h"
#include "platform/ios/app/runtime_bundle.h"
#include "player/core/player/core_player.h"
#include "player/core/util/xml_tokenizer.h"

namespace ios {

namespace {

RuntimeStrings* gInstance = nullptr;

// The file's text as UTF-8, by its byte-order mark.
std::string utf8Text(const std::vector<uint8_t>& bytes) {
  const size_t n = bytes.size();
  if (n >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) return host::utf16ToUtf8(bytes.data() + 2, n - 2, true);
  if (n >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
    return host::utf16ToUtf8(bytes.data() + 2, n - 2, false);
  const size_t skip = n >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
  std::string text(bytes.begin() + static_cast<std::ptrdiff_t>(skip), bytes.end());
  text.resize(std::strlen(text.c_str()));  // the text ends at its first zero byte
  return text;
}

// The documents nest no deeper than this; a deeper one is refused as malformed.
constexpr size_t kMaxDepth = 256;

}  // namespace

RuntimeStrings& RuntimeStrings::instance(coreplayer::CorePlayer* player) {
  if (!gInstance) gInstance = new RuntimeStrings(player);
  return *gInstance;
}

RuntimeStrings::~RuntimeStrings() {
  if (gInstance == this) gInstance = nullptr;
}

const std::string& RuntimeStrings::lookup(const std::string& name) {
  static const std::string kEmpty;
  if (!loaded_) load();
  auto found = table_.find(name);
  return found == table_.end() ? kEmpty : found->second;
}

void RuntimeStrings::load() {
  std::optional<std::string> path = TARRO_TARROBundle::tarrobundle().pathForResource("ContentUIText", "xml");
  host::CTFileManager* files = player_ ? player_->fileManager() : nullptr;
  if (!path || !files) return;
  std::vector<uint8_t> bytes;
  uint32_t length = 0;
  if (!files->readEntireFile(*path, &bytes, &length)) return;
  bytes.resize(length);
  std::map<std::string, std::string> table;
  if (!parseTable(bytes, player_->contentVersion(), &table)) return;
  loaded_ = true;
  table_ = std::move(table);
}

bool RuntimeStrings::parseTable(const std::vector<uint8_t>& bytes, int32_t contentVersion,
                                std::map<std::string, std::string>* table) {
  table->clear();
  const std::string text = utf8Text(bytes);
  coreplayer::XmlTokenizer tokenizer;
  tokenizer.setSource(text.c_str(), contentVersion, false, false, false);
  // The open elements, and under each "val" of a "str" of a top-level "asf" whether it met its text.
  std::vector<std::string> open;
  std::string name;  // the "name" of the open "str", when it has one
  bool haveName = false, valDone = false;
  coreplayer::XmlToken token;
  for (;;) {
    token.clear();
    const int32_t result = tokenizer.nextToken(&token, coreplayer::xmlEntityTable());
    if (result == coreplayer::kXmlEnd) break;
    if (result != coreplayer::kXmlOk) {
      table->clear();
      return false;
    }
    if (token.kind == coreplayer::kXmlTokenElement) {
      const std::string tag = token.text();
      if (!tag.empty() && tag[0] == '/') {
        if (open.empty() || open.back() != tag.substr(1)) {
          table->clear();
          return false;
        }
        open.pop_back();
        continue;
      }
      if (open.size() == 1 && open[0] == "asf" && tag == "str") {
        const char* attribute = token.getAttribute("name");
        haveName = attribute != nullptr;
        name = attribute ? attribute : "";
      }
      if (open.size() == 2 && open[1] == "str" && tag == "val") valDone = false;
      if (token.emptyElement) continue;
      if (open.size() >= kMaxDepth) {
        table->clear();
        return false;
      }
      open.push_back(tag);
      continue;
    }
    const bool textNode = token.kind == coreplayer::kXmlTokenText || token.kind == coreplayer::kXmlTokenCdata;
    if (textNode && open.size() == 3 && open[0] == "asf" && open[1] == "str" && open[2] == "val" &&
        haveName && !valDone) {
      (*table)[name] = token.text();
      valDone = true;
    }
  }
  if (!open.empty()) {
    table->clear();
    return false;
  }
  return true;
}

}  // namespace ios
