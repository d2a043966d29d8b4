// Extension records: one per native extension loaded from the bundle, kept in the player's ExtensionTable
// under its id. A StaticExtension finds its initialiser and finaliser by name in the program's
// StaticExtensionSymbolTable (the extensions are linked into the program; nothing is loaded at run time).
// loadExtension runs the extension's script library and registers the record; findExtension answers it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/services/extensions/vre.h"

namespace korvex {
class AvmCore;
class String;
}  // namespace korvex

namespace coreplayer {

class CorePlayer;
class PlayerToplevel;

// One entry of the program's table of linked extension entry points; the table ends with a null name.
struct StaticExtensionSymbol {
  const char* name;
  void (*function)();
};
// The program's table (each program defines it: the application with the extensions it links, each test
// program with its test extensions). Names compare over at most kSymbolNameLimit characters.
extern const StaticExtensionSymbol StaticExtensionSymbolTable[];
inline constexpr size_t kSymbolNameLimit = 120;

class Extension {
 public:
  enum State : int32_t { kNotInitialized = 0, kInitialized = 1, kInitializationFailed = 3 };

  Extension(std::string id, std::string directory, bool appDeployed, std::string nativeLibrary,
            std::string initializer, std::string finalizer);
  virtual ~Extension() = default;
  Extension(const Extension&) = delete;
  Extension& operator=(const Extension&) = delete;

  virtual void initializeContext(const uint8_t* contextType, VREContext ctx, uint32_t* functionCount,
                                 const VREFunctionEntry** functions) = 0;
  virtual void finalizeContext(VREContext ctx) = 0;
  virtual bool initialize() = 0;
  virtual void finalize() = 0;
  virtual VREInitializer findInitializer() = 0;
  virtual VREFinalizer findFinalizer() = 0;

  // Runs initialize once: state 1, or 3 when it failed.
  void ensureInitialized();

  const std::string extensionId;
  const std::string directory;
  const int32_t isAppDeployed;
  const std::string nativeLibraryName;
  const std::string initializerName;
  const std::string finalizerName;
  int32_t state = kNotInitialized;
};

class StaticExtension final : public Extension {
 public:
  using Extension::Extension;
  void initializeContext(const uint8_t* contextType, VREContext ctx, uint32_t* functionCount,
                         const VREFunctionEntry** functions) override;
  void finalizeContext(VREContext ctx) override;
  // Calls the initialiser when the table has it; a missing one still counts as initialised.
  bool initialize() override;
  void finalize() override;
  VREInitializer findInitializer() override;
  VREFinalizer findFinalizer() override;

  void* extensionData = nullptr;
  VREContextInitializer contextInitializer = nullptr;
  VREContextFinalizer contextFinalizer = nullptr;

 private:
  void (*findSymbol(const std::string& name) const)();
};

// The player's loaded extensions by id.
class ExtensionTable {
 public:
  // Null when the id is registered already (the first record stays).
  Extension* add(std::unique_ptr<Extension> extension);
  Extension* find(const std::string& id) const;
  bool contains(const Extension* extension) const;
  void clear() { records_.clear(); }

 private:
  std::map<std::string, std::unique_ptr<Extension>> records_;
};

// The player's table, made on first use and deleted with the player.
ExtensionTable& extensionTableOf(CorePlayer* player);
// Whether the record is still one of the live player's (a context can outlive both).
bool isLiveExtension(CorePlayer* player, const Extension* extension);

// Whether Info.plist's CTHideNexSymbols is YES (read once). Tests set it with setHideNexSymbolsForTesting.
bool hideNexSymbols();
void setHideNexSymbolsForTesting(int value);  // -1: read Info.plist again

// Loads an extension's script library "<dir>/META-INF/NEX/<platform>/library.swf" into the player and
// registers the extension; null (nothing registered) when the library cannot be read or run, when the id
// or platform name is no safe path component, or when the id is registered already. The registered
// directory is the file URL for an application-deployed extension, else the path.
Extension* loadExtension(PlayerToplevel* toplevel, korvex::String* extensionId, korvex::String* directoryPath,
                         korvex::String* directoryUrl, korvex::String* platformName, bool appDeployed,
                         korvex::String* nativeLibrary, korvex::String* initializer,
                         korvex::String* finalizer);
// Null for a null or unregistered id.
Extension* findExtension(korvex::AvmCore* core, korvex::String* extensionId);

}  // namespace coreplayer
