// ExportAssets, ImportAssets and ImportAssets2, and the binding of imported characters. An importing movie
// names the exporter by URL; the player loads it as an auxiliary player, and once it has loaded completely
// (and, across security domains, a cross-domain check allowed it) the importer's dictionary gets an alias for
// each imported id. Until then the importer's timelines wait and the actions they queued are held back.
#include "player/movie/timeline/asset_import.h"

#include <algorithm>
#include <new>
#include <string>

#include "player/movie/timeline/action_list.h"
#include "player/movie/timeline/script_player.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/gc/gc.h"

namespace coreplayer {

namespace {

constexpr int32_t kMaxImportNesting = 32;
constexpr size_t kMaxPendingChain = 32;
constexpr int kDoInitAction = 59;
// The held lists go back in this order: main, init actions, then the two others.
constexpr int kReleaseOrder[4] = {2, 0, 1, 3};

// Moves every entry of `from` to the end of `to`, in order.
void moveAll(ActionList* from, ActionList* to) {
  while (from->first) {
    int before = from->count();
    ScriptThread* target = from->first->target;
    from->moveTargetActions(target, to, false);
    if (from->count() >= before) {
      from->clear();
      break;
    }
  }
}

bool resolveVisiting(ScriptPlayer* movie, std::vector<const ScriptPlayer*>& seen);

}  // namespace

void TagSink::exportAssets(ScriptThread* t) {
  t->readExportAssets();
}
void TagSink::importAssets(ScriptThread* t, int code) {
  t->readImportAssets(code);
}
bool MovieHost::resolvePendingImport(ScriptPlayer* movie) {
  return !movie || movie->resolvePendingImport();
}
void MovieHost::queueImportCheck(ImportCheck* check) {
  // A player without the cross-domain service shares nothing across domains.
  ImportCheck::complete(check, false);
}

QZgc::GCMember<ActionList>* ScriptThread::getHeldActionLists() {
  QZgc::GC* gc = QZgc::GC::current();
  for (auto& list : heldActions) {
    if (!list && gc) list = ActionList::create(gc);
  }
  return heldActions;
}

void ScriptThread::readExportAssets() {
  ScriptPlayer* root = rootMovie;
  if (!root) return;
  uint16_t count = parser.readU16();
  for (uint16_t i = 0; i < count && !parser.error; i++) {
    uint16_t id = parser.readU16();
    const char* text = parser.readString();
    if (parser.error || !text) break;
    std::string name(text);
    // The export names this movie's own entry: an alias stands for another movie's definition, whose name
    // is that movie's business.
    CharacterDef* def = root->findCharacter(id);
    if (def && def->owner != root) def = root->ownCharacter(id);
    if (def) root->setExport(def, name.c_str());
  }
}

void ScriptThread::readImportAssets(int code) {
  ScriptPlayer* root = rootMovie;
  MovieHost* host = player;
  if (!root || !host) return;
  if (host->importNestingDepth >= kMaxImportNesting) return;
  struct Nesting {
    int32_t& depth;
    explicit Nesting(int32_t& d) : depth(d) { depth++; }
    ~Nesting() { depth--; }
  } nesting(host->importNestingDepth);

  int32_t bodyStart = parser.position;
  int32_t bodyEnd = parser.end;
  const char* text = parser.readString();
  if (parser.error || !text || !*text) return;
  std::string url(text);
  if (host->checkNavigateUrlScheme(root, url, 2) != 1) return;
  root->importTag = {bodyStart + dataOffset, bodyEnd - bodyStart};

  if (ScriptPlayer* aux = host->findAuxiliaryPlayerByUrl(root, url)) {
    if (!aux->loadedCompletely || aux->loadFailed) {
      root->pendingImport = aux->levelNumber;
    } else {
      bool ready = aux->resolvePendingImport();
      root->pendingImport = aux->levelNumber;
      if (ready) root->bindImport(aux);
    }
  } else if (code == 57) {
    root->pendingImport = host->loadImportMovie(url, std::string(), root, nullptr);
  } else {
    uint8_t load = parser.readByte();
    parser.readByte();
    if (!parser.error && load != 0)
      root->pendingImport = host->loadImportMovie(url, root->url, root, root->actionScript3 ? root : nullptr);
  }
  if (root->pendingImport < 0) {
    root->pendingImport = -1;
    return;
  }
  // What this timeline queued so far runs after the binding.
  QZgc::GCMember<ActionList>* held = root->getHeldActionLists();
  for (int i = 0; i < 4; i++) {
    ActionList* list = host->playerActionList(i);
    if (list && held[i]) list->moveTargetActions(this, held[i], i == 2 && host->legacyActionsRunning());
  }
}

namespace {

bool resolveVisiting(ScriptPlayer* movie, std::vector<const ScriptPlayer*>& seen) {
  if (movie->pendingImport == -1) return true;
  if (movie->importInProgress || !movie->player) return false;
  // Movies waiting on each other never resolve.
  if (seen.size() >= kMaxPendingChain || std::find(seen.begin(), seen.end(), movie) != seen.end())
    return false;
  seen.push_back(movie);
  ScriptPlayer* exporter = movie->player->findAuxiliaryPlayerByLayer(movie->pendingImport);
  if (!exporter) return false;
  if (exporter != movie) {
    if (!exporter->loadedCompletely || exporter->loadFailed || !resolveVisiting(exporter, seen)) return false;
  } else if (!movie->loadedCompletely) {
    return false;
  }
  movie->bindImport(exporter);
  if (movie->auxiliaryPlayer && movie->pendingImport == -1) movie->runToFrame(movie->frameCount - 1);
  return movie->pendingImport == -1;
}

}  // namespace

bool ScriptPlayer::resolvePendingImport() {
  std::vector<const ScriptPlayer*> seen;
  return resolveVisiting(this, seen);
}

void ScriptPlayer::bindImport(ScriptPlayer* exporter) {
  MovieHost* host = player;
  if (!host || !exporter) return;
  QZgc::GCObject* importerContext = host->movieSecurityContext(this);
  QZgc::GCObject* exporterContext = host->movieSecurityContext(exporter);
  if (!importerContext || !exporterContext) {
    // Without both security contexts nothing may be shared: the import is refused.
    bindImportedCharacters(exporter, false);
    return;
  }
  int32_t importerVersion = host->securityContextVersion(importerContext);
  int32_t exporterVersion = host->securityContextVersion(exporterContext);
  if (importerVersion >= 6 || !host->sameSecurityDomain(importerContext, exporterContext)) {
    ImportCheck* check = ImportCheck::create(this, exporter);
    check->importerContext = importerContext;
    check->exactDomains = host->usesExactDomains(importerContext) ||
                          host->usesExactDomains(exporterContext) || importerVersion > 6 ||
                          exporterVersion > 6;
    importInProgress = true;
    host->queueImportCheck(check);
    return;
  }
  bindImportedCharacters(exporter, importerVersion <= 5 && exporterVersion <= 5);
}

ImportCheck* ImportCheck::create(ScriptPlayer* importer, ScriptPlayer* exporter) {
  auto* check = new (QZgc::systemAlloc(sizeof(ImportCheck), 1)) ImportCheck;
  check->importer = importer->getHandle()->retain();
  check->exporter = exporter->getHandle()->retain();
  return check;
}

void ImportCheck::complete(ImportCheck* check, bool allowed) {
  if (!check) return;
  if (ScriptPlayer* importer = check->importer->movie) {
    importer->importInProgress = false;
    importer->bindImportedCharacters(check->exporter->movie, allowed);
  }
  release(check);
}

void ImportCheck::cancel(ImportCheck* check) {
  if (!check) return;
  if (ScriptPlayer* importer = check->importer->movie) importer->importInProgress = false;
  release(check);
}

void ImportCheck::release(ImportCheck* check) {
  ScriptPlayerHandle::release(check->importer);
  ScriptPlayerHandle::release(check->exporter);
  check->~ImportCheck();
  QZgc::systemFree(check);
}

namespace {

// Queues the DoInitAction blocks of the exporting movie on the init-action list, for the importer's timeline.
bool queueExportInitActions(ScriptPlayer* importer, ScriptPlayer* exporter) {
  MovieHost* host = importer->player;
  ActionList* initList = host ? host->playerActionList(0) : nullptr;
  SwfDataRef* data = exporter->buffer();
  if (!data) return true;
  SwfBitParser walk;
  walk.attachShared(data, static_cast<int32_t>(exporter->firstTagPosition), exporter->bytesLoaded);
  for (;;) {
    int32_t code = walk.readTagHeader(exporter->bytesLoaded, nullptr);
    if (code == -1 || code == 0) return true;
    if (code < 0) return false;
    if (code == kDoInitAction && initList) {
      walk.skip(2);
      if (walk.position > walk.end) return false;
      initList->queue(host, data, walk.position, importer, -1, nullptr, nullptr, walk.end - walk.position,
                      nullptr);
    }
    walk.position = walk.end;
  }
}

}  // namespace

void ScriptPlayer::bindImportedCharacters(ScriptPlayer* exporter, bool resolved) {
  MovieHost* host = player;
  if (exporter && exporter->actionScript3 != actionScript3) {
    if (host) host->reportRuntimeLibraryBoundary(this, exporter);
    return;
  }
  if (!actionScript3 && host) {
    for (int index : kReleaseOrder) {
      ActionList* dest = host->playerActionList(index);
      if (heldActions[index] && dest) moveAll(heldActions[index], dest);
    }
  }
  SwfDataRef* data = buffer();
  if (resolved && exporter && data && importTag.present()) {
    SwfBitParser tag;
    int32_t end = importTag.position + std::max(importTag.length, 0);
    tag.attachShared(data, importTag.position, std::min(end, data->length));
    uint32_t version = getSwfVersion();
    tag.skipString();
    if (version >= 8) tag.skip(2);
    uint16_t count = tag.error ? 0 : tag.readU16();
    for (uint16_t i = 0; i < count && !tag.error; i++) {
      uint16_t id = tag.readU16();
      const char* text = tag.readString();
      if (tag.error || !text) break;
      std::string name(text);
      CharacterDef* own = ownCharacter(id);
      if (own && own->kind != kImportAliasChar) continue;
      CharacterDef* target = exporter->findExport(name.c_str());
      if (!target || !target->owner) continue;
      CharacterDef* alias = own ? own : createCharacter(id);
      if (!alias) continue;
      alias->init(this, id, kImportAliasChar, static_cast<uint16_t>(parser.tagCode));
      alias->setImport(target);
      if (version >= 6) {
        ScriptPlayer* source = target->owner;
        if (!hasImportedFrom(source)) {
          if (!queueExportInitActions(this, source)) {
            if (source->player) source->player->abortPlayer(1);
          }
          importTable.push_back(source->getHandle()->retain());
        }
        setExport(alias, name.c_str());
      }
    }
    if (tag.error && host) host->abortPlayer(1);
  }
  importTag = {};
  pendingImport = -1;
}

}  // namespace coreplayer
