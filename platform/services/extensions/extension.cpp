// Extension records and their table, the lookup of linked entry points by name, and loading an extension's
// script library from the bundle. Nothing is loaded at run time: the native library a descriptor names is
// recorded only, and the entry points come from the program's StaticExtensionSymbolTable.
#include "platform/services/extensions/extension.h"

#include <cstring>
#include <vector>

#include "platform/host/files/file_manager.h"
#include "platform/host/files/path_component.h"
#include "platform/host/files/vexil_file.h"
#include "platform/host/log.h"
#include "platform/host/settings/bundle.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/async_messages.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_globals.h"
#include "player/movie/timeline/script_player.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

std::string utf8Of(korvex::String* s) {
  if (!s) return std::string();
  korvex::StringUtf8Buffer b(s);
  return std::string(b.c_str(), size_t(b.length()));
}

// The player's table lives in a request of the player: the request registry deletes it when the player
// closes (its requests are cancelled then and purged), so no player keeps another's extensions.
class ExtensionTableHolder final : public NetworkASync {
 public:
  explicit ExtensionTableHolder(CorePlayer* player) : NetworkASync(player) {}
  ExtensionTable table;
};

std::atomic<int> gHideNexSymbols{-1};

}  // namespace

// ---- records

Extension::Extension(std::string id, std::string directoryText, bool appDeployed, std::string nativeLibrary,
                     std::string initializer, std::string finalizer)
    : extensionId(std::move(id)),
      directory(std::move(directoryText)),
      isAppDeployed(appDeployed ? 1 : 0),
      nativeLibraryName(std::move(nativeLibrary)),
      initializerName(std::move(initializer)),
      finalizerName(std::move(finalizer)) {}

void Extension::ensureInitialized() {
  if (state == kInitialized) return;
  state = initialize() ? kInitialized : kInitializationFailed;
}

void (*StaticExtension::findSymbol(const std::string& name) const)() {
  if (name.empty()) return nullptr;
  const std::string symbol = hideNexSymbols() ? extensionId + "_" + name : name;
  for (const StaticExtensionSymbol* s = StaticExtensionSymbolTable; s->name; s++)
    if (std::strncmp(s->name, symbol.c_str(), kSymbolNameLimit) == 0) return s->function;
  return nullptr;
}

VREInitializer StaticExtension::findInitializer() {
  return reinterpret_cast<VREInitializer>(findSymbol(initializerName));
}

VREFinalizer StaticExtension::findFinalizer() {
  return reinterpret_cast<VREFinalizer>(findSymbol(finalizerName));
}

bool StaticExtension::initialize() {
  if (VREInitializer init = findInitializer()) init(&extensionData, &contextInitializer, &contextFinalizer);
  return true;
}

void StaticExtension::finalize() {
  if (VREFinalizer fini = findFinalizer()) fini(extensionData);
}

void StaticExtension::initializeContext(const uint8_t* contextType, VREContext ctx, uint32_t* functionCount,
                                        const VREFunctionEntry** functions) {
  if (contextInitializer) contextInitializer(extensionData, contextType, ctx, functionCount, functions);
}

void StaticExtension::finalizeContext(VREContext ctx) {
  if (contextFinalizer) contextFinalizer(ctx);
}

// ---- the table

Extension* ExtensionTable::add(std::unique_ptr<Extension> extension) {
  auto [it, inserted] = records_.try_emplace(extension->extensionId, nullptr);
  if (!inserted) return nullptr;
  it->second = std::move(extension);
  return it->second.get();
}

Extension* ExtensionTable::find(const std::string& id) const {
  auto it = records_.find(id);
  return it == records_.end() ? nullptr : it->second.get();
}

bool ExtensionTable::contains(const Extension* extension) const {
  for (const auto& [id, record] : records_)
    if (record.get() == extension) return true;
  return false;
}

namespace {
ExtensionTable* existingTableOf(CorePlayer* player) {
  ASyncManager::Iterator walk(asyncRegistry(), player);
  while (NetworkASync* r = walk.next())
    if (auto* holder = dynamic_cast<ExtensionTableHolder*>(r)) return &holder->table;
  return nullptr;
}
}  // namespace

ExtensionTable& extensionTableOf(CorePlayer* player) {
  if (ExtensionTable* table = existingTableOf(player)) return *table;
  return (new ExtensionTableHolder(player))->table;
}

bool isLiveExtension(CorePlayer* player, const Extension* extension) {
  if (!player || !extension || !PlatformGlobals::isLivePlayer(player) || player->isClosing()) return false;
  ExtensionTable* table = existingTableOf(player);
  return table && table->contains(extension);
}

bool hideNexSymbols() {
  int value = gHideNexSymbols.load();
  if (value < 0) {
    const host::PlistValue* v = host::Bundle::main().infoValue("CTHideNexSymbols");
    const bool* flag = v ? v->asBoolean() : nullptr;
    value = flag && *flag ? 1 : 0;
    gHideNexSymbols.store(value);
  }
  return value == 1;
}

void setHideNexSymbolsForTesting(int value) {
  gHideNexSymbols.store(value);
}

// ---- loading

namespace {

// The whole file, or nothing for a missing or unreadable one, one that changes size while it is read, or
// one larger than a movie may be.
bool readWholeFile(CorePlayer* player, const std::string& path, std::vector<uint8_t>* out) {
  host::CTFileManager* files = player->fileManager();
  std::unique_ptr<host::IVexilFileReadOnly> file = files ? files->openForReading(path) : nullptr;
  int64_t size = 0;
  if (!file || !file->getSize(&size) || size < 0 || size >= (int64_t{1} << 32) ||
      size > player->limits().maxMovieBytes || size > INT32_MAX)
    return false;
  // Two NUL bytes after the data, as the file reader of the platform gives them.
  out->assign(size_t(size) + 2, 0);
  size_t total = 0;
  while (total < size_t(size)) {
    size_t n = 0;
    if (!file->read(out->data() + total, size_t(size) - total, &n)) return false;
    if (n == 0) break;
    total += n;
  }
  return total == size_t(size);
}

}  // namespace

Extension* loadExtension(PlayerToplevel* toplevel, korvex::String* extensionIdText,
                         korvex::String* directoryPath, korvex::String* directoryUrl,
                         korvex::String* platformNameText, bool appDeployed, korvex::String* nativeLibrary,
                         korvex::String* initializer, korvex::String* finalizer) {
  auto* core = static_cast<PlayerAvmCore*>(toplevel->core());
  CorePlayer* player = core->player();
  const std::string id = utf8Of(extensionIdText);
  const std::string platformName = utf8Of(platformNameText);
  // The id and the platform name become path components.
  if (!player || !host::isSafePathComponent(id) || !host::isSafePathComponent(platformName)) {
    host::logf(1, "extensions: \"%s\" (%s) is refused: not a safe folder name\n", id.c_str(),
               platformName.c_str());
    return nullptr;
  }
  core->internString(extensionIdText);
  std::string base = utf8Of(directoryPath);
  // The File of the library stands for the path either way; an application-deployed extension names its
  // directory by its file URL, whose path is the same directory.
  if (appDeployed && base.empty()) {
    base = utf8Of(directoryUrl);
    if (base.compare(0, 7, "file://") == 0) base = base.substr(7);
  }
  const std::string libraryPath = base + "/META-INF/NEX/" + platformName + "/library.swf";
  std::vector<uint8_t> bytes;
  if (!readWholeFile(player, libraryPath, &bytes)) return nullptr;

  ScriptPlayer* movie = ScriptPlayer::create(core->gc(), player);
  movie->url = "app:/" + id;
  movie->attachToCorePlayer(player);
  uint8_t stop = 0;
  movie->pushStreamData(bytes.data(), int32_t(bytes.size() - 2), &stop, true);
  // Only a script movie (its file attributes carry the script bit) has the script context that the
  // extension's script half is defined in.
  constexpr uint32_t kScriptMovieAttribute = 0x08;
  if (!(movie->fileAttributes & kScriptMovieAttribute)) return nullptr;
  auto extension = std::make_unique<StaticExtension>(
      id, appDeployed ? utf8Of(directoryUrl) : utf8Of(directoryPath), appDeployed, utf8Of(nativeLibrary),
      utf8Of(initializer), utf8Of(finalizer));
  return extensionTableOf(player).add(std::move(extension));
}

Extension* findExtension(korvex::AvmCore* core, korvex::String* extensionId) {
  if (!extensionId) return nullptr;
  CorePlayer* player = static_cast<PlayerAvmCore*>(core)->player();
  return player ? extensionTableOf(player).find(utf8Of(extensionId)) : nullptr;
}

}  // namespace coreplayer
