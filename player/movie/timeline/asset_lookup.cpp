// Exported characters and fonts found by name: in the movie's own tables, then in the movies it imported
// from and its parent. Import tables may form cycles (two movies importing from each other), so every search
// carries the movies it has visited and stops at a depth of 32, and a cycle answers none.
#include <algorithm>

#include "player/movie/timeline/script_player.h"

namespace coreplayer {

namespace {

constexpr size_t kMaxSearchDepth = 32;

// Styles tried for an asked style (1 bold, 2 italic) when falling back.
constexpr uint32_t kStyleFallback[4][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {2, 0, 3, 1}, {3, 0, 1, 2}};
constexpr const char* kStyleWords[4] = {"regular", "bold", "italic", "boldItalic"};

bool enter(std::vector<const ScriptPlayer*>& seen, const ScriptPlayer* movie) {
  if (!movie || seen.size() >= kMaxSearchDepth || std::find(seen.begin(), seen.end(), movie) != seen.end())
    return false;
  seen.push_back(movie);
  return true;
}

}  // namespace

ScriptPlayerHandle* ScriptPlayer::getHandle() {
  if (!handle) handle = ScriptPlayerHandle::create(this);
  return handle;
}

std::string ScriptPlayer::fontKey(const char* name, uint32_t flags) {
  std::string key(1, static_cast<char>(32 + (flags & 3) + (flags & 0x40)));
  key += name ? name : "";
  return key;
}

void ScriptPlayer::setExport(CharacterDef* def, const char* name) {
  if (!def || !name) return;
  auto [entry, added] = exportTable.try_emplace(name, def);
  if (!added && entry->second != def) {
    if (entry->second) entry->second->exportName = nullptr;
    entry->second = def;
  }
  if (def->exportName && def->exportName != entry->first.c_str()) {
    // The definition was exported under another name before: that name no longer leads to it.
    auto old = exportTable.find(def->exportName);
    if (old != exportTable.end() && old->second == def) old->second = nullptr;
  }
  def->exportName = entry->first.c_str();
}

void ScriptPlayer::registerFont(CharacterDef* def, const char* name, uint32_t flags, bool define4) {
  if (!def || !name) return;
  // The first font of a name and style stays.
  (define4 ? font4Table : fontTable).try_emplace(fontKey(name, flags), def);
}

CharacterDef* ScriptPlayer::findExport(const char* name) {
  std::vector<const ScriptPlayer*> seen;
  return name ? findExportVisiting(name, seen) : nullptr;
}

CharacterDef* ScriptPlayer::findExportVisiting(const char* name, std::vector<const ScriptPlayer*>& seen) {
  if (!enter(seen, this)) return nullptr;
  auto entry = exportTable.find(name);
  if (entry != exportTable.end() && entry->second) return entry->second;
  if (getSwfVersion() >= 6) {
    for (ScriptPlayerHandle* h : importTable) {
      if (!h->movie) continue;
      if (CharacterDef* def = h->movie->findExportVisiting(name, seen)) return def;
    }
  }
  ScriptPlayer* parent = parentMovie;
  return parent ? parent->findExportVisiting(name, seen) : nullptr;
}

CharacterDef* ScriptPlayer::findFontByName(const char* name, uint32_t flags, bool define4,
                                           bool allowFallback) {
  if (!name) return nullptr;
  std::vector<const ScriptPlayer*> seen;
  if (CharacterDef* def = findFontVisiting(name, flags, define4, allowFallback, seen)) return def;
  if (!actionScript3 || !player) return nullptr;
  // Fonts registered by scripts, under "name style".
  uint32_t style = flags & 3;
  int tries = allowFallback ? 4 : 1;
  for (int i = 0; i < tries; i++) {
    std::string registered = std::string(name) + " " + kStyleWords[kStyleFallback[style][i]];
    if (CharacterDef* def = player->findRegisteredFont(this, registered, define4)) return def;
  }
  return nullptr;
}

CharacterDef* ScriptPlayer::findFontVisiting(const char* name, uint32_t flags, bool define4,
                                             bool allowFallback, std::vector<const ScriptPlayer*>& seen) {
  if (!enter(seen, this)) return nullptr;
  const auto& table = define4 ? font4Table : fontTable;
  uint32_t version = getSwfVersion();
  uint32_t style = flags & 3;
  int tries = allowFallback && version >= 9 ? 4 : 1;
  for (int i = 0; i < tries; i++) {
    auto entry = table.find(fontKey(name, kStyleFallback[style][i] | (flags & 0x40)));
    if (entry != table.end() && entry->second) return entry->second;
  }
  if (version < 9) return nullptr;
  for (ScriptPlayerHandle* h : importTable) {
    if (!h->movie) continue;
    if (CharacterDef* def = h->movie->findFontVisiting(name, flags, define4, allowFallback, seen)) return def;
  }
  return nullptr;
}

void ScriptPlayer::releaseAssetTables() {
  for (auto& [name, def] : exportTable) {
    if (def) def->exportName = nullptr;
  }
  exportTable.clear();
  fontTable.clear();
  font4Table.clear();
  for (ScriptPlayerHandle* h : importTable) ScriptPlayerHandle::release(h);
  importTable.clear();
}

void ScriptPlayer::forgetAssetEntries(const CharacterDef* def) {
  for (auto* table : {&exportTable, &fontTable, &font4Table}) {
    for (auto& entry : *table) {
      if (entry.second == def) entry.second = nullptr;
    }
  }
}

bool ScriptPlayer::hasImportedFrom(const ScriptPlayer* exporter) const {
  return std::any_of(importTable.begin(), importTable.end(),
                     [exporter](const ScriptPlayerHandle* h) { return h->movie == exporter; });
}

CharacterDef* ScriptThread::findExportForTimeline(const char* name) {
  ScriptPlayer* root = rootMovie;
  if (CharacterDef* def = root ? root->findExport(name) : nullptr) return def;
  ScriptPlayer* parent = parentMovie;
  return parent ? parent->findExport(name) : nullptr;
}

CharacterDef* ScriptThread::findFontForTimeline(const char* name, uint32_t flags, bool define4) {
  ScriptPlayer* root = rootMovie;
  if (CharacterDef* def = root ? root->findFontByName(name, flags, define4, true) : nullptr) return def;
  ScriptPlayer* parent = parentMovie;
  return parent ? parent->findFontByName(name, flags, define4, true) : nullptr;
}

}  // namespace coreplayer
