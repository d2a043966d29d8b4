// The callback registry with its replace and refuse rules, the legacy callback record, and the host
// message text helpers.
#include "legacy/xml/external_interface.h"

#include <cstdio>

#include "legacy/natives/native_call.h"
#include "player/movie/timeline/array_list.h"
#include "player/movie/timeline/script_player.h"
#include "vm/gc/gc.h"

namespace coreplayer {

LegacyExternalCallback::LegacyExternalCallback(CorePlayer* player, std::string name,
                                               QZgc::GCObject* securityContext, ScriptObject* closure,
                                               ScriptPlayer* movie)
    : ExternalCallback(std::move(name), securityContext),
      GCRoot(player->collector()),
      player_(player),
      closure_(closure) {
  counted_ = objectAtom(closure);
  if (movie) movie_ = movie->getHandle()->retain();
}

LegacyExternalCallback::~LegacyExternalCallback() {
  counted_.clear();
  closure_ = nullptr;
  ScriptPlayerHandle::release(movie_);
}

ScriptPlayer* LegacyExternalCallback::registeringMovie() const {
  return movie_ ? movie_->movie : nullptr;
}

std::string LegacyExternalCallback::invoke(const std::string& request) {
  LegacyBridge* bridge = player_->legacyBridge();
  if (!bridge || !closure_) return {};
  ActionScriptStack& stack = bridge->actionStack();
  const size_t depth = stack.depth();
  stack.push(newTextValue(player_, request.c_str()));
  const ScriptAtom result = callPushed(player_, *bridge, nullptr, objectAtom(closure_), closure_, 1, depth);
  char* text = bridge->atomToCString(result);
  std::string answer = text ? text : "";
  if (text) QZgc::systemFree(text);
  return answer;
}

bool ExternalInterfaceRegistry::registerCallback(std::unique_ptr<ExternalCallback> record,
                                                 QZgc::GCObject** heldBy) {
  if (!record) return false;
  for (ExternalCallback** link = &active_; *link; link = &(*link)->next_) {
    ExternalCallback* old = *link;
    if (old->name_ != record->name_) continue;
    if (player_->accessResult(record->securityContext(), old->securityContext()) != 1) {
      if (heldBy) *heldBy = old->securityContext();
      return false;  // the new record goes with `record`
    }
    ExternalCallback* taking = record.release();
    taking->next_ = old->next_;
    *link = taking;
    old->next_ = replaced_;
    replaced_ = old;
    return true;
  }
  ExternalCallback* taking = record.release();
  taking->next_ = active_;
  active_ = taking;
  return true;  // telling the host the name does nothing on this platform
}

ExternalCallback* ExternalInterfaceRegistry::find(std::string_view name) const {
  for (ExternalCallback* r = active_; r; r = r->next_)
    if (r->name_ == name) return r;
  return nullptr;
}

void ExternalInterfaceRegistry::dropMovieCallbacks(ScriptPlayer* movie, bool dropMarkedNewRecords) {
  for (ExternalCallback** link = &active_; *link;) {
    ExternalCallback* r = *link;
    const bool drop = r->isNewScriptRecord() ? dropMarkedNewRecords && r->markedForRemoval()
                                             : movie && r->registeringMovie() == movie;
    if (!drop) {
      link = &r->next_;
      continue;
    }
    *link = r->next_;
    delete r;
  }
  if (!dropMarkedNewRecords) return;
  while (replaced_) {
    ExternalCallback* r = replaced_;
    replaced_ = r->next_;
    delete r;
  }
}

void ExternalInterfaceRegistry::destroyAllCallbacks() {
  for (ExternalCallback** list : {&active_, &replaced_}) {
    while (*list) {
      ExternalCallback* r = *list;
      *list = r->next_;
      delete r;
    }
  }
}

ExternalInterfaceRegistry& externalInterfaceRegistry(CorePlayer* player) {
  if (!player->externalInterfaceRegistry)
    player->externalInterfaceRegistry = std::make_unique<ExternalInterfaceRegistry>(player);
  return static_cast<ExternalInterfaceRegistry&>(*player->externalInterfaceRegistry);
}

std::string escapeExternalXml(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 10);
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "&quot;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '\'':
        out += "&apos;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

std::string unescapeExternalXml(std::string_view text) {
  static constexpr struct {
    std::string_view entity;
    char c;
  } kEntities[] = {{"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&lt;", '<'}, {"&gt;", '>'}};
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    bool replaced = false;
    if (text[i] == '&') {
      for (const auto& e : kEntities) {
        if (text.compare(i, e.entity.size(), e.entity) == 0) {
          out.push_back(e.c);
          i += e.entity.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out.push_back(text[i++]);
  }
  return out;
}

std::string quoteForHostScript(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 20);
  auto unicodeEscape = [&](unsigned code) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\u%04X", code);
    out += buffer;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20) {
      unicodeEscape(c);
    } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      unicodeEscape(static_cast<unsigned char>(text[i + 2]) == 0xA8 ? 0x2028 : 0x2029);  // line breaks
      i += 2;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

}  // namespace coreplayer
