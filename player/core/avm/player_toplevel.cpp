#include "player/core/avm/player_toplevel.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "net/security/security_access.h"
#include "net/security/security_context.h"
#include "platform/host/clock.h"
#include "player/core/avm/cursor_manager.h"
#include "player/core/avm/media_class_support.h"
#include "player/core/avm/platform_capabilities.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_parts.h"
#include "player/movie/timeline/script_player.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "vm/core/class_closure.h"
#include "vm/core/definition_lookup.h"
#include "vm/core/domain_env.h"
#include "vm/core/error_messages.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_env.h"
#include "vm/core/multiname.h"
#include "vm/core/scope_chain.h"
#include "vm/core/script_object.h"
#include "vm/core/vtable.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/pool_env.h"
#include "vm/lib/array_class.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

constexpr int32_t kNoSecurityContext = 2000;
constexpr int32_t kTooFewArguments = 2001;
constexpr int32_t kWrongArgumentType = 2005;
constexpr int32_t kNegativeArgument = 2027;
constexpr int32_t kInvalidSwf = 2136;
constexpr int32_t kFirstBlendModeString = 244;
constexpr int32_t kBlendModeCount = 16;

// Script time (getTimer, touch timestamps) counts on the monotonic clock, so it never runs backwards when
// the device clock is set back; the virtual clock drives it in headless runs.
int64_t monotonicMs() {
  return host::monotonicNanos() / host::kNanosPerMilli;
}

}  // namespace

// Each pinned index is the platform library's own index of its class.
static_assert(kPlatformClassCount == int32_t(scripts_platform_ids::kClassCount));
static_assert(kStackOverflowErrorClass == scripts_platform_ids::kClass_StackOverflowError);
static_assert(kScriptTimeoutErrorClass == scripts_platform_ids::kClass_ScriptTimeoutError);
static_assert(kInvalidSWFErrorClass == scripts_platform_ids::kClass_InvalidSWFError);
static_assert(kClipboardClass == scripts_platform_ids::kClass_Clipboard);
static_assert(kEventClass == scripts_platform_ids::kClass_Event);
static_assert(kWorkerDomainClass == scripts_platform_ids::kClass_WorkerDomain);
static_assert(kColorTransformClass == scripts_platform_ids::kClass_ColorTransform);
static_assert(kSecurityDomainClass == scripts_platform_ids::kClass_SecurityDomain);
static_assert(kMatrixClass == scripts_platform_ids::kClass_Matrix);
static_assert(kPointClass == scripts_platform_ids::kClass_Point);
static_assert(kRectangleClass == scripts_platform_ids::kClass_Rectangle);
static_assert(kSecurityClass == scripts_platform_ids::kClass_Security);
static_assert(kSecurityPrivilegeClass == scripts_platform_ids::kClass_SecurityPrivilege);
static_assert(kSoundTransformClass == scripts_platform_ids::kClass_SoundTransform);
static_assert(kURLRequestDefaultsClass == scripts_platform_ids::kClass_URLRequestDefaults);
static_assert(kURLRequestHeaderClass == scripts_platform_ids::kClass_URLRequestHeader);
static_assert(kNativeWindowInitOptionsClass == scripts_platform_ids::kClass_NativeWindowInitOptions);
static_assert(kSQLErrorClass == scripts_platform_ids::kClass_SQLError);
static_assert(kSQLModeClass == scripts_platform_ids::kClass_SQLMode);
static_assert(kSQLColumnNameStyleClass == scripts_platform_ids::kClass_SQLColumnNameStyle);
static_assert(kSQLErrorOperationClass == scripts_platform_ids::kClass_SQLErrorOperation);
static_assert(kSQLResultClass == scripts_platform_ids::kClass_SQLResult);
static_assert(kSQLSchemaResultClass == scripts_platform_ids::kClass_SQLSchemaResult);
static_assert(kSQLColumnSchemaClass == scripts_platform_ids::kClass_SQLColumnSchema);
static_assert(kNetStreamInfoClass == scripts_platform_ids::kClass_NetStreamInfo);
static_assert(kNetStreamMulticastInfoClass == scripts_platform_ids::kClass_NetStreamMulticastInfo);
static_assert(kCurrencyParseResultClass == scripts_platform_ids::kClass_CurrencyParseResult);
static_assert(kNumberParseResultClass == scripts_platform_ids::kClass_NumberParseResult);
static_assert(kProgram3DClass == scripts_platform_ids::kClass_Program3D);
static_assert(kIndexBuffer3DClass == scripts_platform_ids::kClass_IndexBuffer3D);
static_assert(kVertexBuffer3DClass == scripts_platform_ids::kClass_VertexBuffer3D);
static_assert(kPermissionErrorClass == scripts_platform_ids::kClass_PermissionError);
static_assert(kBitmapDataClass == scripts_platform_ids::kClass_BitmapData);
static_assert(kFileListEventClass == scripts_platform_ids::kClass_FileListEvent);
static_assert(kStatusEventClass == scripts_platform_ids::kClass_StatusEvent);
static_assert(kSyncEventClass == scripts_platform_ids::kClass_SyncEvent);
static_assert(kGestureEventClass == scripts_platform_ids::kClass_GestureEvent);
static_assert(kInvokeEventClass == scripts_platform_ids::kClass_InvokeEvent);
static_assert(kSQLEventClass == scripts_platform_ids::kClass_SQLEvent);
static_assert(kSQLUpdateEventClass == scripts_platform_ids::kClass_SQLUpdateEvent);
static_assert(kThrottleEventClass == scripts_platform_ids::kClass_ThrottleEvent);
static_assert(kSQLIndexSchemaClass == scripts_platform_ids::kClass_SQLIndexSchema);
static_assert(kSQLTableSchemaClass == scripts_platform_ids::kClass_SQLTableSchema);
static_assert(kSQLTriggerSchemaClass == scripts_platform_ids::kClass_SQLTriggerSchema);
static_assert(kFileStreamClass == scripts_platform_ids::kClass_FileStream);
static_assert(kFileReferenceClass == scripts_platform_ids::kClass_FileReference);
static_assert(kDisplayObjectClass == scripts_platform_ids::kClass_DisplayObject);
static_assert(kWorkerClass == scripts_platform_ids::kClass_Worker);
static_assert(kCameraClass == scripts_platform_ids::kClass_Camera);
static_assert(kNativeMenuClass == scripts_platform_ids::kClass_NativeMenu);
static_assert(kMicrophoneClass == scripts_platform_ids::kClass_Microphone);
static_assert(kMessageChannelStateClass == scripts_platform_ids::kClass_MessageChannelState);
static_assert(kMessageChannelClass == scripts_platform_ids::kClass_MessageChannel);
static_assert(kFrameLabelClass == scripts_platform_ids::kClass_FrameLabel);
static_assert(kNetConnectionClass == scripts_platform_ids::kClass_NetConnection);
static_assert(kNetStreamClass == scripts_platform_ids::kClass_NetStream);
static_assert(kSharedObjectClass == scripts_platform_ids::kClass_SharedObject);
static_assert(kStageVideoClass == scripts_platform_ids::kClass_StageVideo);
static_assert(kNativeWindowClass == scripts_platform_ids::kClass_NativeWindow);
static_assert(kNativeApplicationClass == scripts_platform_ids::kClass_NativeApplication);
static_assert(kNativeMenuItemClass == scripts_platform_ids::kClass_NativeMenuItem);
static_assert(kScreenClass == scripts_platform_ids::kClass_Screen);
static_assert(kContext3DClass == scripts_platform_ids::kClass_Context3D);
static_assert(kFullScreenEventClass == scripts_platform_ids::kClass_FullScreenEvent);
static_assert(kSQLViewSchemaClass == scripts_platform_ids::kClass_SQLViewSchema);
static_assert(kFileClass == scripts_platform_ids::kClass_File);
static_assert(kBitmapClass == scripts_platform_ids::kClass_Bitmap);
static_assert(kMorphShapeClass == scripts_platform_ids::kClass_MorphShape);
static_assert(kShapeClass == scripts_platform_ids::kClass_Shape);
static_assert(kStaticTextClass == scripts_platform_ids::kClass_StaticText);
static_assert(kVideoClass == scripts_platform_ids::kClass_Video);
static_assert(kTextureClass == scripts_platform_ids::kClass_Texture);
static_assert(kCubeTextureClass == scripts_platform_ids::kClass_CubeTexture);
static_assert(kRectangleTextureClass == scripts_platform_ids::kClass_RectangleTexture);
static_assert(kVideoTextureClass == scripts_platform_ids::kClass_VideoTexture);
static_assert(kUncaughtErrorEventClass == scripts_platform_ids::kClass_UncaughtErrorEvent);
static_assert(kSQLErrorEventClass == scripts_platform_ids::kClass_SQLErrorEvent);
static_assert(kSimpleButtonClass == scripts_platform_ids::kClass_SimpleButton);
static_assert(kTextFieldClass == scripts_platform_ids::kClass_TextField);
static_assert(kSpriteClass == scripts_platform_ids::kClass_Sprite);
static_assert(kStageClass == scripts_platform_ids::kClass_Stage);
static_assert(kMovieClipClass == scripts_platform_ids::kClass_MovieClip);
static_assert(kStageTextImplClass == scripts_platform_ids::kClass_StageTextImpl);

// ---- the code context

PlayerCodeContext* PlayerCodeContext::create(QZgc::GC* gc, korvex::DomainEnv* domainEnv, ScriptPlayer* movie,
                                             QZgc::GCObject* securityContext) {
  void* mem = gc->alloc(sizeof(PlayerCodeContext),
                        QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize | QZgc::kExactlyTraced);
  const uint32_t version = movie ? movie->getSwfVersion() : 0;
  auto* context =
      new (mem) PlayerCodeContext(PlayerAvmCore::newCompatibilityFlags(int32_t(version)), version);
  context->domainEnv_ = domainEnv;
  context->movie_ = movie;
  context->securityContext_ = securityContext;
  return context;
}

PlayerCodeContext::PlayerCodeContext(const PlayerCompatibilityFlags& flags, uint32_t swfVersion)
    : korvex::CodeContext(flags.vm), swfVersion_(swfVersion), playerMask_(flags.playerMask) {}

PlayerCompatibilityFlags PlayerCodeContext::compatibilityFlags() const {
  return {compatibility(), playerMask_};
}

bool PlayerCodeContext::gcTrace(QZgc::GC* gc, size_t) {
  domainEnv_.trace(gc);
  movie_.trace(gc);
  securityContext_.trace(gc);
  return false;
}

PlayerCodeContext* currentCodeContext(korvex::AvmCore* core) {
  return static_cast<PlayerCodeContext*>(core->codeContext());
}

bool PlayerToplevel::samplerAllowed() {
  PlayerCodeContext* code = currentCodeContext(core());
  const SecurityContext* security = code ? SecurityContext::from(code->securityContext()) : nullptr;
  const int32_t sandbox = security ? security->getSandboxType() : SecurityAccess::kRemote;
  return sandbox == SecurityAccess::kLocalTrusted || sandbox == SecurityAccess::kRuntime ||
         sandbox == SecurityAccess::kApplication;
}

// ---- symbol classes

SymbolClassTable* SymbolClassTable::create(QZgc::GC* gc) {
  void* mem = gc->alloc(sizeof(SymbolClassTable),
                        QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize | QZgc::kExactlyTraced);
  return new (mem) SymbolClassTable();
}

void SymbolClassTable::changed() {
  // The entries live outside the collector's memory: a table already marked is traced again.
  QZgc::GC* gc = QZgc::gcOf(this);
  if (gc->isMarking()) gc->requeueIfMarked(this);
}

void SymbolClassTable::registerSymbolClass(CharacterDef* character, korvex::ClassClosure* cls) {
  korvex::Traits* traits = cls->ivtable()->traits();
  if (!characterOf(traits)) {
    byClass_.push_back({traits, character});
    changed();
  }
  setCharacterClass(character, cls);
}

void SymbolClassTable::setCharacterClass(CharacterDef* character, korvex::ClassClosure* cls) {
  if (classOf(character)) return;  // a character keeps its first class
  byCharacter_.push_back({character, cls});
  character->flags |= CharacterDef::kHasSymbolClass;
  changed();
}

void SymbolClassTable::unregisterCharacter(CharacterDef* character) {
  auto it = std::find_if(byCharacter_.begin(), byCharacter_.end(),
                         [character](const CharacterEntry& e) { return e.character == character; });
  character->flags &= ~CharacterDef::kHasSymbolClass;
  if (it == byCharacter_.end()) return;
  korvex::Traits* traits = it->cls->ivtable()->traits();
  byCharacter_.erase(it);
  auto same = std::find_if(byClass_.begin(), byClass_.end(), [&](const ClassEntry& e) {
    return e.traits == traits && e.character == character;
  });
  if (same != byClass_.end()) byClass_.erase(same);
}

void SymbolClassTable::forgetCharacter(CharacterDef* character) {
  std::erase_if(byCharacter_, [character](const CharacterEntry& e) { return e.character == character; });
  std::erase_if(byClass_, [character](const ClassEntry& e) { return e.character == character; });
  character->flags &= ~CharacterDef::kHasSymbolClass;
}

korvex::ClassClosure* SymbolClassTable::classOf(const CharacterDef* character) const {
  for (const CharacterEntry& e : byCharacter_)
    if (e.character == character) return e.cls;
  return nullptr;
}

CharacterDef* SymbolClassTable::characterOf(const korvex::Traits* instanceTraits) const {
  for (const ClassEntry& e : byClass_)
    if (e.traits == instanceTraits) return e.character;
  return nullptr;
}

bool SymbolClassTable::gcTrace(QZgc::GC* gc, size_t) {
  for (const ClassEntry& e : byClass_) gc->markItem(e.traits);
  for (const CharacterEntry& e : byCharacter_) gc->markItem(e.cls);
  return false;
}

// ---- the toplevel

PlayerToplevel* PlayerToplevel::create(PlayerAvmCore* core) {
  void* mem = core->gc()->alloc(
      sizeof(PlayerToplevel), QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize | QZgc::kExactlyTraced);
  return new (mem) PlayerToplevel(core);
}

PlayerToplevel::PlayerToplevel(PlayerAvmCore* core)
    : korvex::Toplevel(core),
      core_(core),
      platformClassCache_(core->gc(), kPlatformClassCount),
      movies_(core->gc(), 128),
      registeredFonts_{korvex::RCList<korvex::ScriptObject>(core->gc()),
                       korvex::RCList<korvex::ScriptObject>(core->gc())},
      creationTime_(monotonicMs()) {
  platformClassCache_.setLength(kPlatformClassCount);
  // The player's streams read and write object encoding 0 as well.
  streams()->setAmf0Enabled(true);
}

PlayerToplevel::~PlayerToplevel() {
  platformClassCache_.destroy();
  movies_.destroy();
  for (auto& fonts : registeredFonts_) fonts.destroy();
}

bool PlayerToplevel::gcTrace(QZgc::GC* gc, size_t cursor) {
  korvex::Toplevel::gcTrace(gc, cursor);
  platformClasses_.trace(gc);
  platformClassCache_.gcTrace(gc);
  movies_.gcTrace(gc);
  for (auto& fonts : registeredFonts_) fonts.gcTrace(gc);
  codeContext_.trace(gc);
  platformDomainEnv_.trace(gc);
  imeObject.trace(gc);
  generalClipboard.trace(gc);
  return false;
}

korvex::ClassClosure* PlayerToplevel::platformClass(int32_t index) {
  if (index < 0 || index >= kPlatformClassCount) return nullptr;
  if (korvex::ClassClosure* c = platformClassCache_.get(uint32_t(index))) return c;
  int32_t own = core_->platformClassIndex(index);
  if (own < 0 || !platformClasses_) return nullptr;
  korvex::ClassClosure* c = platformClasses_->lazyGetClass(own);
  platformClassCache_.set(uint32_t(index), c);
  return c;
}

ComponentFactory* PlayerToplevel::componentFactory() const {
  return componentFactory_ ? componentFactory_ : core_->player()->componentFactory.get();
}

CameraClassImpl* PlayerToplevel::cameraClassImpl(korvex::ClassClosure* owner) {
  if (!cameraClassImpl_) cameraClassImpl_ = factoryOrGeneric().makeCameraPeer(owner);
  return cameraClassImpl_.get();
}

MicrophoneClassImpl* PlayerToplevel::microphoneClassImpl(korvex::ClassClosure* owner) {
  if (!microphoneClassImpl_) microphoneClassImpl_ = factoryOrGeneric().makeMicrophonePeer(owner);
  return microphoneClassImpl_.get();
}

PlatformCapabilities* PlayerToplevel::platformCapabilities(korvex::ClassClosure* owner) {
  if (!platformCapabilities_) platformCapabilities_ = factoryOrGeneric().makeCapabilities(owner);
  return platformCapabilities_.get();
}

CursorManager* PlayerToplevel::cursorManager(korvex::ClassClosure* owner) {
  if (!cursorManager_) cursorManager_ = factoryOrGeneric().makeCursorManager(owner);
  return cursorManager_.get();
}

ComponentFactory& PlayerToplevel::factoryOrGeneric() const {
  ComponentFactory* factory = componentFactory();
  return factory ? *factory : ComponentFactory::generic();
}

int64_t PlayerToplevel::elapsedMs() const {
  return monotonicMs() - creationTime_;
}

PlayerCodeContext* PlayerToplevel::currentCodeContextOrThrow() {
  PlayerCodeContext* context = currentCodeContext(core_);
  if (!context) core_->throwErrorWithArgs(builtinClass(korvex::kSecurityErrorClassIndex), kNoSecurityContext);
  return context;
}

void PlayerToplevel::checkNull(korvex::Atom value, const char* name) {
  if (korvex::isNullOrUndefined(value) && value != korvex::kUndefinedAtom)
    core_->throwErrorWithArgs(builtinClass(korvex::kTypeErrorClassIndex), korvex::kNullPointerError,
                              {core_->newStringUTF8Cstr(name)});
}

void PlayerToplevel::checkNull(korvex::ScriptObject* self, korvex::Atom value, const char* name) {
  static_cast<PlayerToplevel*>(self->toplevel())->checkNull(value, name);
}

void PlayerToplevel::checkNull(korvex::ScriptObject* self, const void* value, const char* name) {
  if (!value) static_cast<PlayerToplevel*>(self->toplevel())->checkNull(korvex::kNullObjectAtom, name);
}

void PlayerToplevel::checkNonNegative(double value, const char* name) {
  if (value < 0)
    core_->throwErrorWithArgs(builtinClass(korvex::kRangeErrorClassIndex), kNegativeArgument,
                              {core_->newStringUTF8Cstr(name), core_->doubleToString(value)});
}

void PlayerToplevel::checkArgumentCount(int32_t got, int32_t expected) {
  if (got < expected)
    core_->throwErrorWithArgs(builtinClass(korvex::kArgumentErrorClassIndex), kTooFewArguments,
                              {core_->intToString(got), core_->intToString(expected)});
}

int32_t PlayerToplevel::blendModeIndexOrThrow(korvex::String* name) {
  korvex::String* interned = name ? core_->internString(name) : nullptr;
  for (int32_t i = 0; i < kBlendModeCount; i++)
    if (interned && interned == core_->constantString(kFirstBlendModeString + i)) return i;
  core_->throwErrorWithArgs(builtinClass(korvex::kArgumentErrorClassIndex), korvex::kInvalidEnumError,
                            {core_->newStringUTF8Cstr("blendMode")});
}

korvex::String* PlayerToplevel::enumNameByValue(const EnumEntry* table, const char* name, int32_t value) {
  for (const EnumEntry* e = table; e->name; e++)
    if (e->value == value) return core_->internStringLatin1(e->name);
  core_->throwErrorWithArgs(builtinClass(korvex::kArgumentErrorClassIndex), korvex::kInvalidEnumError,
                            {core_->newStringUTF8Cstr(name)});
}

int32_t PlayerToplevel::enumValueOrThrow(const EnumEntry* table, const char* name, korvex::String* text) {
  checkNull(text ? text->toAtom() : korvex::kNullObjectAtom, name);
  korvex::StringUtf8Buffer utf8(text);
  for (const EnumEntry* e = table; e->name; e++)
    if (std::strlen(e->name) == size_t(utf8.length()) && std::strcmp(e->name, utf8.c_str()) == 0)
      return e->value;
  core_->throwErrorWithArgs(builtinClass(korvex::kArgumentErrorClassIndex), korvex::kInvalidEnumError,
                            {core_->newStringUTF8Cstr(name)});
}

int32_t PlayerToplevel::enumValueFromConstantOrThrow(const ConstantEnumEntry* table, const char* name,
                                                     korvex::String* text) {
  checkNull(text ? text->toAtom() : korvex::kNullObjectAtom, name);
  korvex::String* interned = core_->internString(text);
  for (const ConstantEnumEntry* e = table; e->constantIndex; e++)
    if (interned == core_->constantString(e->constantIndex)) return e->value;
  core_->throwErrorWithArgs(builtinClass(korvex::kArgumentErrorClassIndex), korvex::kInvalidEnumError,
                            {core_->newStringUTF8Cstr(name)});
}

korvex::ScriptObject* PlayerToplevel::asArrayOrNull(korvex::Atom value) {
  korvex::ClassClosure* arrayClass = builtinClass(korvex::kArrayClassIndex);
  if (!arrayClass || !korvex::isObject(value) || !arrayClass->isType(value)) return nullptr;
  return reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(value));
}

korvex::String* PlayerToplevel::toDisplayString(korvex::Atom value) {
  if (korvex::isObject(value)) {
    uint8_t type =
        reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(value))->traits()->builtinType();
    if (type == korvex::kBuiltinXML || type == korvex::kBuiltinXMLList) return core_->toXMLString(value);
  }
  return core_->atomToString(value);
}

void PlayerToplevel::readFloatArray(korvex::Atom value, float* out, int32_t count) {
  korvex::ScriptObject* array = asArrayOrNull(value);
  if (!array)
    core_->throwErrorWithArgs(builtinClass(korvex::kArgumentErrorClassIndex), kWrongArgumentType,
                              {core_->newStringUTF8Cstr("0"), core_->newStringUTF8Cstr("Array")});
  korvex::Multiname length(core_->findPublicNamespace(), core_->internStringLatin1("length"));
  uint32_t n = korvex::AvmCore::toUint32(getProperty(array->toAtom(), length, array->vtable()));
  for (int32_t i = 0; i < count; i++)
    out[i] = uint32_t(i) < n ? float(korvex::AvmCore::toNumber(array->getUintProperty(uint32_t(i)))) : 0.0f;
}

// ---- symbol classes

korvex::ClassClosure* PlayerToplevel::symbolClassOfCharacter(const CharacterDef* character) {
  movies_.removeCollected();
  for (uint32_t i = 0; i < movies_.length(); i++)
    if (SymbolClassTable* table = core_->symbolClassTable(movies_.get(i), false))
      if (korvex::ClassClosure* c = table->classOf(character)) return c;
  return nullptr;
}

CharacterDef* PlayerToplevel::characterOfClass(korvex::Traits* instanceTraits, int32_t kind) {
  movies_.removeCollected();
  for (korvex::Traits* t = instanceTraits; t; t = t->base())
    for (uint32_t i = 0; i < movies_.length(); i++) {
      SymbolClassTable* table = core_->symbolClassTable(movies_.get(i), false);
      CharacterDef* found = table ? table->characterOf(t) : nullptr;
      if (!found) continue;
      int32_t foundKind = found->kind == 97 ? 6 : int32_t(found->kind);
      if (kind == -1 || foundKind == (kind == 97 ? 6 : kind)) return found;
      core_->player()->requestQuit(true);
      QZgc::GCObject* context =
          currentCodeContext(core_) ? currentCodeContext(core_)->securityContext() : nullptr;
      std::string url = core_->securityContextUrl(context);
      core_->throwErrorWithArgs(platformClass(kInvalidSWFErrorClass), kInvalidSwf,
                                {core_->newStringUTF8Cstr(url.c_str())});
    }
  return nullptr;
}

bool PlayerToplevel::registerMovie(ScriptPlayer* movie) {
  movies_.removeCollected();
  if (movies_.indexOf(movie) >= 0) return false;
  movies_.add(movie);
  return true;
}

bool PlayerToplevel::hasLiveMovie() {
  movies_.removeCollected();
  return movies_.length() > 0;
}

std::vector<ScriptPlayer*> PlayerToplevel::liveMovies() {
  movies_.removeCollected();
  std::vector<ScriptPlayer*> out;
  for (uint32_t i = 0; i < movies_.length(); i++)
    if (ScriptPlayer* movie = movies_.get(i)) out.push_back(movie);
  return out;
}

// ---- registered fonts

void PlayerToplevel::registerFont(bool cff, const std::string& key, korvex::ScriptObject* font) {
  std::vector<std::string>& keys = registeredFontKeys_[cff ? 1 : 0];
  korvex::RCList<korvex::ScriptObject>& fonts = registeredFonts_[cff ? 1 : 0];
  for (uint32_t i = 0; i < keys.size(); i++)
    if (keys[i] == key) {
      fonts.set(i, font);
      return;
    }
  keys.push_back(key);
  fonts.add(font);
}

uint32_t PlayerToplevel::registeredFontCount(bool cff) const {
  return registeredFonts_[cff ? 1 : 0].length();
}

korvex::ScriptObject* PlayerToplevel::registeredFontAt(bool cff, uint32_t index) const {
  const auto& fonts = registeredFonts_[cff ? 1 : 0];
  return index < fonts.length() ? fonts.get(index) : nullptr;
}

CharacterDef* PlayerToplevel::registeredFontCharacter(bool cff, const std::string& key) {
  const std::vector<std::string>& keys = registeredFontKeys_[cff ? 1 : 0];
  for (uint32_t i = 0; i < keys.size(); i++)
    if (keys[i] == key) {
      korvex::ScriptObject* font = registeredFonts_[cff ? 1 : 0].get(i);
      return font ? characterOfClass(font->traits(), kFontChar) : nullptr;
    }
  return nullptr;
}

}  // namespace coreplayer
