// Exports, imports and fonts found by name: ExportAssets, ImportAssets/ImportAssets2, the binding of imported
// characters with its held actions and security checks, and the lookups across import tables.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "player/movie/timeline/action_list.h"
#include "player/movie/timeline/asset_import.h"
#include "tests/support/movie_builder.h"
#include "tests/support/movie_test_env.h"
#include "vm/gc/gc_root.h"

namespace coreplayer {
namespace {

using tarro::testing::Bytes;
using tarro::testing::MovieBuilder;
using tarro::testing::putBytes;
using tarro::testing::putString;
using tarro::testing::putU16;
using tarro::testing::RecordingHost;

// A player with auxiliary players by URL and layer, four action lists, and one security context per movie
// (the movie object itself stands for it).
class ImportHost : public RecordingHost {
 public:
  void exportAssets(ScriptThread* t) override { t->readExportAssets(); }
  void importAssets(ScriptThread* t, int code) override { t->readImportAssets(code); }
  bool resolvePendingImport(ScriptPlayer* movie) override { return movie->resolvePendingImport(); }
  int32_t checkNavigateUrlScheme(ScriptPlayer*, const std::string& url, int purpose) override {
    return purpose == 2 && url.rfind("bad:", 0) != 0 ? 1 : 0;
  }
  ScriptPlayer* findAuxiliaryPlayerByUrl(ScriptPlayer*, const std::string& url) override {
    auto it = byUrl.find(url);
    return it == byUrl.end() ? nullptr : it->second;
  }
  ScriptPlayer* findAuxiliaryPlayerByLayer(int32_t layer) override {
    for (auto& [url, movie] : byUrl)
      if (movie && movie->levelNumber == layer) return movie;
    return nullptr;
  }
  int32_t loadImportMovie(const std::string& url, const std::string& base, ScriptPlayer*,
                          ScriptPlayer*) override {
    loads.push_back(url + "|" + base);
    return nextLayer++;
  }
  QZgc::GCObject* movieSecurityContext(ScriptPlayer* movie) override {
    return noContext.count(movie) ? nullptr : movie;
  }
  int32_t securityContextVersion(QZgc::GCObject*) override { return contextVersion; }
  bool sameSecurityDomain(QZgc::GCObject* a, QZgc::GCObject* b) override { return domain[a] == domain[b]; }
  void queueImportCheck(ImportCheck* check) override { checks.push_back(check); }
  void reportRuntimeLibraryBoundary(ScriptPlayer*, ScriptPlayer*) override { boundaryErrors++; }
  QZgc::GCObject* legacySecurityContext(ScriptThread* t) override { return t; }
  ActionList* playerActionList(int index) override { return lists[index]; }

  std::map<std::string, ScriptPlayer*> byUrl;
  std::map<QZgc::GCObject*, int> domain;
  std::set<ScriptPlayer*> noContext;
  std::vector<std::string> loads;
  std::vector<ImportCheck*> checks;
  ActionList* lists[4] = {};
  int32_t nextLayer = 100;
  int32_t contextVersion = 5;
  int boundaryErrors = 0;
};

Bytes shapeTag(uint16_t id) {
  Bytes body;
  putU16(body, id);
  putBytes(body, tarro::testing::rectRecord(0, 20, 0, 20));
  return body;
}

Bytes nameList(const std::vector<std::pair<uint16_t, const char*>>& entries) {
  Bytes body;
  putU16(body, static_cast<uint16_t>(entries.size()));
  for (auto& [id, name] : entries) {
    putU16(body, id);
    putString(body, name);
  }
  return body;
}

// ImportAssets (57) or ImportAssets2 (71, with its two reserved bytes).
Bytes importTag(const char* url, const std::vector<std::pair<uint16_t, const char*>>& entries, bool form2,
                uint8_t load = 1) {
  Bytes body;
  putString(body, url);
  if (form2) {
    body.push_back(load);
    body.push_back(0);
  }
  putBytes(body, nameList(entries));
  return body;
}

class AssetImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = std::make_unique<QZgc::GCRoot>(env.gc(), host.lists, sizeof host.lists);
    for (auto*& l : host.lists) l = ActionList::create(env.gc());
  }
  void TearDown() override {
    for (ImportCheck* c : host.checks) ImportCheck::complete(c, false);
  }
  // A movie of the version loaded from `file`, its tags run until it waits or ends.
  ScriptPlayer* load(const Bytes& file, int32_t layer = 0, bool run = true) {
    ScriptPlayer* m = env.movie(&host);
    m->setRootMovie(m, false);
    m->levelNumber = layer;
    m->pushStreamData(file.data(), static_cast<int32_t>(file.size()), nullptr, true);
    m->loadedCompletely = true;
    if (run) runTags(m);
    return m;
  }
  static void runTags(ScriptPlayer* m) {
    for (int n = 0; n < 100 && m->doTag() == kTagExecuted; n++) {
    }
  }
  // An exporting library: shapes 3 and 4 exported as "star" and "moon", and one DoInitAction.
  ScriptPlayer* library(uint8_t version, int32_t layer, const char* url) {
    Bytes init;
    putU16(init, 3);
    init.push_back(0);
    ScriptPlayer* lib = load(MovieBuilder()
                                 .version(version)
                                 .tag(2, shapeTag(3))
                                 .tag(2, shapeTag(4))
                                 .tag(56, nameList({{3, "star"}, {4, "moon"}}))
                                 .tag(59, init)
                                 .showFrame()
                                 .end()
                                 .plain(),
                             layer);
    host.byUrl[url] = lib;
    return lib;
  }

  ImportHost host;
  tarro::testing::MovieTestEnv env;
  std::unique_ptr<QZgc::GCRoot> root;
};

TEST_F(AssetImportTest, ExportAssetsMapsNamesAndTheLaterEntryWins) {
  ScriptPlayer* m = load(MovieBuilder()
                             .version(6)
                             .tag(2, shapeTag(3))
                             .tag(2, shapeTag(4))
                             .tag(56, nameList({{3, "dup"}, {4, "dup"}, {9, "missing"}}))
                             .showFrame()
                             .end()
                             .plain());
  CharacterDef* three = m->findCharacter(3);
  CharacterDef* four = m->findCharacter(4);
  ASSERT_TRUE(three && four);
  EXPECT_EQ(m->findExport("dup"), four);
  EXPECT_EQ(three->exportName, nullptr) << "the first definition loses the name";
  EXPECT_STREQ(four->exportName, "dup");
  EXPECT_EQ(m->findExport("missing"), nullptr);
  m->retireCharacter(4, true);
  EXPECT_EQ(m->findExport("dup"), nullptr) << "a freed definition leaves the table";
}

TEST_F(AssetImportTest, ExportsAreFoundTwoImportLevelsAwayAndCyclesAnswerNone) {
  ScriptPlayer* far = library(6, 7, "far.swf");
  ScriptPlayer* near = load(MovieBuilder().version(6).showFrame().end().plain());
  ScriptPlayer* top = load(MovieBuilder().version(6).showFrame().end().plain());
  top->importTable.push_back(near->getHandle()->retain());
  near->importTable.push_back(far->getHandle()->retain());
  EXPECT_EQ(top->findExport("star"), far->findCharacter(3));
  // A cycle of import tables ends.
  far->importTable.push_back(top->getHandle()->retain());
  EXPECT_EQ(top->findExport("nowhere"), nullptr);
  // Before version 6 import tables are not searched.
  ScriptPlayer* old = load(MovieBuilder().version(5).showFrame().end().plain());
  old->importTable.push_back(far->getHandle()->retain());
  EXPECT_EQ(old->findExport("star"), nullptr);
  // A movie gone away leaves its handle in the table, reading null.
  far->teardown();
  EXPECT_EQ(top->findExport("star"), nullptr);
}

TEST_F(AssetImportTest, FontLookupFallsBackFromVersion9AndSearchesImports) {
  struct Case {
    uint8_t version;
    uint32_t askedFlags;
    bool allowFallback;
    bool found;
  } cases[] = {
      {8, 1, true, false},                           // bold missing at version 8
      {9, 1, true, true},                            // falls back to regular at 9
      {9, 1, false, false}, {9, 0x40, true, false},  // the 0x40 flag is part of the key
      {8, 0, true, true},
  };
  for (const Case& c : cases) {
    ScriptPlayer* m = load(MovieBuilder().version(c.version).tag(2, shapeTag(3)).showFrame().end().plain());
    CharacterDef* font = m->findCharacter(3);
    m->registerFont(font, "Serif", 0, false);
    EXPECT_EQ(m->findFontByName("Serif", c.askedFlags, false, c.allowFallback) == font, c.found)
        << int(c.version) << " flags " << c.askedFlags;
    EXPECT_EQ(m->findFontByName("Serif", 0, true, true), nullptr) << "the DefineFont4 table is separate";
  }
  ScriptPlayer* lib = load(MovieBuilder().version(9).tag(2, shapeTag(5)).showFrame().end().plain());
  lib->registerFont(lib->findCharacter(5), "Mono", 3, true);
  ScriptPlayer* user = load(MovieBuilder().version(9).showFrame().end().plain());
  user->importTable.push_back(lib->getHandle()->retain());
  lib->importTable.push_back(user->getHandle()->retain());
  EXPECT_EQ(user->findFontForTimeline("Mono", 3, true), lib->findCharacter(5));
  EXPECT_EQ(user->findFontForTimeline("Sans", 3, true), nullptr) << "a cycle ends";
}

TEST_F(AssetImportTest, ImportTagsByVersionAndReservedByte) {
  struct Case {
    uint8_t version;
    int code;
    uint8_t load;
    const char* url;
    bool pending;
  } cases[] = {
      {7, 57, 1, "lib.swf", true},
      {8, 57, 1, "lib.swf", false},  // ImportAssets is ignored from version 8
      {8, 71, 1, "lib.swf", true},
      {8, 71, 0, "lib.swf", false},  // nothing loaded for a first reserved byte of 0
      {7, 57, 1, "bad:lib.swf", false},
      {7, 57, 1, "", false},
  };
  for (const Case& c : cases) {
    size_t loadsBefore = host.loads.size();
    ScriptPlayer* m = load(MovieBuilder()
                               .version(c.version)
                               .tag(c.code, importTag(c.url, {{1, "star"}}, c.code == 71, c.load))
                               .showFrame()
                               .end()
                               .plain());
    EXPECT_EQ(m->pendingImport != -1, c.pending) << int(c.version) << " " << c.code << " " << c.url;
    EXPECT_EQ(host.loads.size() - loadsBefore, c.pending ? 1u : 0u);
  }
  EXPECT_EQ(host.loads.back(), "lib.swf|") << "ImportAssets2 gives the movie's URL as base (empty here)";
}

TEST_F(AssetImportTest, HeldActionsRunAfterBindingAndAliasesEnterTheDictionary) {
  host.contextVersion = 6;
  Bytes file = MovieBuilder()
                   .version(6)
                   .tag(2, shapeTag(1))
                   .tag(57, importTag("lib.swf", {{1, "star"}, {2, "moon"}, {8, "none"}}, false))
                   .showFrame()
                   .end()
                   .plain();
  ScriptPlayer* m = load(file, 0, false);
  // An action queued before the import tag of the same frame.
  m->doTag();
  host.lists[2]->queue(&host, m->buffer(), 10, m, -1, nullptr, nullptr, 4, nullptr);
  m->doTag();
  ASSERT_EQ(m->pendingImport, 100);
  EXPECT_EQ(host.lists[2]->count(), 0) << "held back while the import is pending";
  EXPECT_EQ(m->doTag(), kTagWaiting) << "no exporter at the layer yet";

  ScriptPlayer* lib = library(6, 100, "lib.swf");
  lib->loadedCompletely = false;
  EXPECT_EQ(m->doTag(), kTagWaiting) << "the exporter has not loaded completely";
  lib->loadedCompletely = true;
  EXPECT_EQ(m->doTag(), kTagWaiting) << "the cross-domain check runs";
  ASSERT_EQ(host.checks.size(), 1u);
  EXPECT_TRUE(m->importInProgress);
  ImportCheck::complete(host.checks[0], true);
  host.checks.clear();

  EXPECT_EQ(m->pendingImport, -1);
  EXPECT_EQ(host.lists[2]->count(), 1) << "the held action is back on the main list";
  EXPECT_EQ(host.lists[0]->count(), 1) << "the exporter's DoInitAction was queued first";
  EXPECT_EQ(m->findCharacter(1)->kind, kShapeChar) << "a real definition keeps its id";
  EXPECT_EQ(m->findCharacter(2), lib->findCharacter(4));
  EXPECT_EQ(m->findCharacter(8), nullptr);
  EXPECT_EQ(m->findExport("moon"), m->ownCharacter(2)) << "the alias is exported under its import name";
  EXPECT_TRUE(m->hasImportedFrom(lib));
  EXPECT_EQ(m->doTag(), kTagExecuted);
}

TEST_F(AssetImportTest, SecurityDecidesBindingAtOnceCheckedOrRefused) {
  struct Case {
    const char* name;
    int importerDomain;
    bool importerHasContext;
    bool expectCheck;
    bool expectAlias;
  } cases[] = {
      {"same domain, version 5: bound at once", 1, true, false, true},
      {"other domain: checked first", 2, true, true, false},
      {"no security context: refused", 1, false, false, false},
  };
  for (const Case& c : cases) {
    host.byUrl.clear();
    host.checks.clear();
    ScriptPlayer* lib = library(5, 200, "lib5.swf");
    ScriptPlayer* m = load(MovieBuilder()
                               .version(5)
                               .tag(57, importTag("lib5.swf", {{2, "star"}}, false))
                               .showFrame()
                               .end()
                               .plain(),
                           0, false);
    host.domain[lib] = 1;
    host.domain[m] = c.importerDomain;
    if (!c.importerHasContext) host.noContext.insert(m);
    runTags(m);
    EXPECT_EQ(host.checks.size(), c.expectCheck ? 1u : 0u) << c.name;
    EXPECT_EQ(m->findCharacter(2) != nullptr, c.expectAlias) << c.name;
    EXPECT_EQ(m->pendingImport == -1, !c.expectCheck) << c.name;
    if (c.expectCheck) {
      // The exporter goes away before the answer: no alias, nothing pending.
      lib->teardown();
      ImportCheck::complete(host.checks[0], true);
      host.checks.clear();
      EXPECT_EQ(m->findCharacter(2), nullptr);
      EXPECT_EQ(m->pendingImport, -1);
    }
  }
}

TEST_F(AssetImportTest, PendingImportsOfMoviesWaitingOnEachOtherNeverResolve) {
  ScriptPlayer* a = load(MovieBuilder().version(6).showFrame().end().plain(), 11);
  ScriptPlayer* b = load(MovieBuilder().version(6).showFrame().end().plain(), 12);
  host.byUrl["a"] = a;
  host.byUrl["b"] = b;
  a->pendingImport = 12;
  b->pendingImport = 11;
  EXPECT_FALSE(a->resolvePendingImport());
  EXPECT_FALSE(b->resolvePendingImport());
}

TEST_F(AssetImportTest, ScriptVmAndLegacyMoviesShareNothing) {
  ScriptPlayer* lib = library(9, 300, "vm.swf");
  lib->actionScript3 = true;
  ScriptPlayer* m = load(MovieBuilder().version(9).showFrame().end().plain());
  m->pendingImport = 300;
  m->bindImportedCharacters(lib, true);
  EXPECT_EQ(host.boundaryErrors, 1);
  EXPECT_EQ(m->pendingImport, 300) << "the import stays pending";
}

}  // namespace
}  // namespace coreplayer
