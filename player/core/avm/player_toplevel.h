// The player's global environment of script code (`PlayerToplevel`), the code context of a movie's code
// (`PlayerCodeContext`) and a movie's registry of symbol classes (`SymbolClassTable`). Player natives reach
// through the toplevel the running code's movie and security context, the platform library's classes, the
// standard argument checks, the errors of refused security checks, definitions by qualified name, the
// platform object factory and the symbol classes of the movies that share the toplevel.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "player/movie/geom/color.h"
#include "player/movie/geom/matrix.h"
#include "player/movie/geom/srect.h"
#include "vm/core/code_context.h"
#include "vm/core/guarded_list.h"
#include "vm/core/multiname.h"
#include "vm/core/toplevel.h"
#include "vm/gc/gc_member.h"

namespace korvex {
class DataInput;
class DataOutput;
class DomainEnv;
class MethodEnv;
class VectorObject;
}  // namespace korvex

namespace coreplayer {

class CameraClassImpl;
class ComponentFactory;
class CursorManager;
class MicrophoneClassImpl;
class PlatformCapabilities;
class PlayerAvmCore;
class ScriptPlayer;
struct CharacterDef;
struct PlayerCompatibilityFlags;

// The pinned class indices of the platform library, which natives and the player use to reach its classes
// (each equals the library's own index of the class of that name), and the size of its class table.
enum PlatformClassIndex : int32_t {
  kStackOverflowErrorClass = 0,
  kScriptTimeoutErrorClass = 1,
  kInvalidSWFErrorClass = 2,
  kClipboardClass = 10,
  kEventClass = 22,
  kWorkerDomainClass = 24,
  kColorTransformClass = 33,
  kSecurityDomainClass = 69,
  kMatrixClass = 71,
  kPointClass = 80,
  kRectangleClass = 88,
  kSecurityClass = 94,
  kSecurityPrivilegeClass = 95,
  kSoundTransformClass = 99,
  kURLRequestDefaultsClass = 140,
  kURLRequestHeaderClass = 141,
  kNativeWindowInitOptionsClass = 163,
  kSQLErrorClass = 165,
  kSQLModeClass = 166,
  kSQLColumnNameStyleClass = 167,
  kSQLErrorOperationClass = 168,
  kSQLResultClass = 169,
  kSQLSchemaResultClass = 173,
  kSQLColumnSchemaClass = 174,
  kNetStreamInfoClass = 193,
  kNetStreamMulticastInfoClass = 194,
  kCurrencyParseResultClass = 251,
  kNumberParseResultClass = 260,
  kProgram3DClass = 283,
  kIndexBuffer3DClass = 284,
  kVertexBuffer3DClass = 285,
  kPermissionErrorClass = 300,
  kBitmapDataClass = 304,
  kFileListEventClass = 306,
  kStatusEventClass = 330,
  kSyncEventClass = 331,
  kGestureEventClass = 337,
  kInvokeEventClass = 339,
  kSQLEventClass = 342,
  kSQLUpdateEventClass = 343,
  kThrottleEventClass = 358,
  kSQLIndexSchemaClass = 377,
  kSQLTableSchemaClass = 378,
  kSQLTriggerSchemaClass = 379,
  kFileStreamClass = 401,
  kFileReferenceClass = 402,
  kDisplayObjectClass = 404,
  kWorkerClass = 408,
  kCameraClass = 412,
  kNativeMenuClass = 413,
  kMicrophoneClass = 417,
  kMessageChannelStateClass = 418,
  kMessageChannelClass = 419,
  kFrameLabelClass = 420,
  kNetConnectionClass = 421,
  kNetStreamClass = 423,
  kSharedObjectClass = 429,
  kStageVideoClass = 434,
  kNativeWindowClass = 441,
  kNativeApplicationClass = 443,
  kNativeMenuItemClass = 444,
  kScreenClass = 445,
  kContext3DClass = 463,
  kFullScreenEventClass = 471,
  kSQLViewSchemaClass = 479,
  kFileClass = 480,
  kBitmapClass = 483,
  kMorphShapeClass = 484,
  kShapeClass = 485,
  kStaticTextClass = 486,
  kVideoClass = 487,
  kTextureClass = 493,
  kCubeTextureClass = 494,
  kRectangleTextureClass = 495,
  kVideoTextureClass = 496,
  kUncaughtErrorEventClass = 499,
  kSQLErrorEventClass = 502,
  kSimpleButtonClass = 507,
  kTextFieldClass = 508,
  kSpriteClass = 512,
  kStageClass = 515,
  kMovieClipClass = 518,
  kStageTextImplClass = 521,
  kPlatformClassCount = 523,
};

// The context of one movie's code: its domain environment, the compatibility flags of the movie's SWF
// version when the context was made (the VM's, which the running code answers, and the player's mask), the
// movie and its security context (null when the movie has none).
class PlayerCodeContext : public korvex::CodeContext {
 public:
  static PlayerCodeContext* create(QZgc::GC* gc, korvex::DomainEnv* domainEnv, ScriptPlayer* movie,
                                   QZgc::GCObject* securityContext);
  korvex::DomainEnv* domainEnv() const { return domainEnv_; }
  ScriptPlayer* movie() const { return movie_; }
  QZgc::GCObject* securityContext() const { return securityContext_; }
  uint32_t swfVersion() const { return swfVersion_; }
  PlayerCompatibilityFlags compatibilityFlags() const;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  PlayerCodeContext(const PlayerCompatibilityFlags& flags, uint32_t swfVersion);

  QZgc::GCMember<korvex::DomainEnv> domainEnv_;
  QZgc::GCMember<ScriptPlayer> movie_;
  QZgc::GCMember<QZgc::GCObject> securityContext_;
  uint32_t swfVersion_ = 0;
  uint64_t playerMask_ = 0;
};

// The code context of the newest method frame that has one (a frame of native code carries its own, a
// script method's comes from its pool environment); null outside script.
PlayerCodeContext* currentCodeContext(korvex::AvmCore* core);

// One movie's symbol classes: class (by its instance traits) to character and character to class. A
// character keeps the first class it is given.
class SymbolClassTable : public QZgc::GCObject {
 public:
  static SymbolClassTable* create(QZgc::GC* gc);
  void registerSymbolClass(CharacterDef* character, korvex::ClassClosure* cls);
  void setCharacterClass(CharacterDef* character, korvex::ClassClosure* cls);
  void unregisterCharacter(CharacterDef* character);
  // Every entry that leads to the character, in both maps (a definition that goes away).
  void forgetCharacter(CharacterDef* character);
  korvex::ClassClosure* classOf(const CharacterDef* character) const;
  CharacterDef* characterOf(const korvex::Traits* instanceTraits) const;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  void changed();
  struct ClassEntry {
    korvex::Traits* traits;
    CharacterDef* character;
  };
  struct CharacterEntry {
    CharacterDef* character;
    korvex::ClassClosure* cls;
  };
  std::vector<ClassEntry> byClass_;
  std::vector<CharacterEntry> byCharacter_;
};

class PlayerToplevel : public korvex::Toplevel {
 public:
  static PlayerToplevel* create(PlayerAvmCore* core);
  ~PlayerToplevel() override;
  PlayerAvmCore* playerCore() const { return core_; }
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  // ---- the platform library's classes
  void setPlatformClasses(korvex::ClassTableBase* table) { platformClasses_ = table; }
  korvex::ClassTableBase* platformClasses() const { return platformClasses_; }
  // The class of a platform class index (PlatformClassIndex), null when the platform library lacks it.
  korvex::ClassClosure* platformClass(int32_t index);
  korvex::ClassClosure* hostClassLookup(int32_t index) override { return platformClass(index); }
  // The platform library's domain environment under this toplevel, which the domains of its movies sit on
  // (null for a core without the platform library).
  void setPlatformDomainEnv(korvex::DomainEnv* env) { platformDomainEnv_ = env; }
  korvex::DomainEnv* platformDomainEnv() const { return platformDomainEnv_; }
  // The context of the first movie whose code runs here: its movie is the toplevel's movie.
  void setCodeContext(PlayerCodeContext* context) { codeContext_ = context; }
  PlayerCodeContext* codeContext() const { return codeContext_; }
  int64_t creationTime() const { return creationTime_; }

  // ---- the running code (SecurityError 2000 when no frame has a code context)
  PlayerCodeContext* currentCodeContextOrThrow();
  QZgc::GCObject* currentSecurityContextOrThrow() { return currentCodeContextOrThrow()->securityContext(); }
  ScriptPlayer* currentScriptPlayerOrThrow() { return currentCodeContextOrThrow()->movie(); }
  korvex::DomainEnv* currentDomainEnvOrThrow() { return currentCodeContextOrThrow()->domainEnv(); }
  // Whether the running code may drive the VM's sampler: its security context's sandbox is local-trusted,
  // the runtime's or the application's (sandbox types 3, 4 and 5).
  bool samplerAllowed();

  // ---- security violations
  // The SecurityError of an access or URL check's result code (UrlCheck; 2 to 4 are the access checks'
  // refusals), its message filled from the operation name, the caller's and the target's URLs (UTF-8; null
  // reads as empty). Codes 0 and 1 raise nothing, and neither does a code without an error of its own.
  void throwSecurityViolation(int32_t result, const char* operation, const char* callerUrl,
                              const char* targetUrl);

  // ---- argument checks (each throws the standard error with its arguments in the message)
  void checkNull(korvex::Atom value, const char* name);  // TypeError 2007
  // The same through the toplevel of a script object (the receiver of a native).
  static void checkNull(korvex::ScriptObject* self, korvex::Atom value, const char* name);
  static void checkNull(korvex::ScriptObject* self, const void* value, const char* name);
  void checkNonNegative(double value, const char* name);   // RangeError 2027
  void checkArgumentCount(int32_t got, int32_t expected);  // ArgumentError 2001
  int32_t blendModeIndexOrThrow(korvex::String* name);     // ArgumentError 2008
  struct EnumEntry {
    const char* name;  // null ends the table
    int32_t value;
  };
  struct ConstantEnumEntry {
    int32_t constantIndex;  // 0 ends the table
    int32_t value;
  };
  korvex::String* enumNameByValue(const EnumEntry* table, const char* name, int32_t value);
  int32_t enumValueOrThrow(const EnumEntry* table, const char* name, korvex::String* text);
  int32_t enumValueFromConstantOrThrow(const ConstantEnumEntry* table, const char* name,
                                       korvex::String* text);
  // Elements 0..count-1 of an Array as floats, 0 past its length (ArgumentError 2005 for a non-Array).
  void readFloatArray(korvex::Atom value, float* out, int32_t count);
  korvex::ScriptObject* asArrayOrNull(korvex::Atom value);
  // The string form of a value; XML and XMLList values give their XML text.
  korvex::String* toDisplayString(korvex::Atom value);

  // ---- geometry objects that natives return (player_geometry_objects.cpp), made through the platform
  // library's classes; null when the library lacks the class
  korvex::ScriptObject* newObjectFromFourInts(int32_t x, int32_t y, int32_t width, int32_t height);
  korvex::ScriptObject* newRectangleFromBounds(const SRECT& bounds);
  korvex::ScriptObject* newRectangle(double x, double y, double width, double height);
  korvex::ScriptObject* newPoint(double x, double y);
  // Multipliers in 1/256 units become fractions; offsets stay as they are.
  korvex::ScriptObject* newColorTransform(const ColorTransform& cx);
  // Translations in twips become pixels.
  korvex::ScriptObject* newMatrix(const MATRIX& m);
  korvex::ClassClosure* workerClass() { return platformClass(kWorkerClass); }
  korvex::ClassClosure* workerDomainClass() { return platformClass(kWorkerDomainClass); }

  // ---- symbol classes over the toplevel's movies (collected movies are dropped first)
  korvex::ClassClosure* symbolClassOfCharacter(const CharacterDef* character);
  // The character bound to the class or one of its bases; kind -1 accepts any kind (97 counts as 6). A
  // bound character of another kind closes the player and throws InvalidSWFError 2136.
  CharacterDef* characterOfClass(korvex::Traits* instanceTraits, int32_t kind);
  // True when the movie was newly added.
  bool registerMovie(ScriptPlayer* movie);
  bool hasLiveMovie();
  // The movies that share the toplevel, in the order they joined.
  std::vector<ScriptPlayer*> liveMovies();

  // ---- fonts that scripts registered (Font.registerFont): one table for DefineFont4 (CFF) fonts and one
  // for the others, each keyed by "name style"; a font replaces the entry of its key. The tables hold the
  // Font instances; their characters are found through their classes when asked, so a font whose movie
  // went answers none.
  void registerFont(bool cff, const std::string& key, korvex::ScriptObject* font);
  uint32_t registeredFontCount(bool cff) const;
  korvex::ScriptObject* registeredFontAt(bool cff, uint32_t index) const;
  CharacterDef* registeredFontCharacter(bool cff, const std::string& key);

  // ---- definitions by qualified name
  // "a.b::C" or "a.b.C" (the last "::", else the last "."): a public namespace of the package's URI and the
  // local name, both interned; a name without either is in the public namespace.
  korvex::Multiname parseQualifiedName(korvex::String* text);
  // The global object of the script of the domain environment that defines the name, its initialiser run
  // on first use (ReferenceError 1008 when ambiguous, 1065 when nothing defines it). An initialiser that
  // throws leaves the script without its global object, so the next lookup runs it again.
  korvex::ScriptObject* findDefiningScript(const korvex::Multiname& name, korvex::DomainEnv* domainEnv);
  // The definition of a qualified name; "Vector.<T>" is the Vector class applied to the definition of T
  // (TypeError 1127 when that is no class). ArgumentError 1507 for null, ReferenceError 2131 naming it when
  // nothing defines it.
  korvex::Atom getDefinitionByName(korvex::DomainEnv* domainEnv, korvex::String* name);
  // The same where it is a class; ReferenceError 1014 naming it otherwise. These lookups take the running
  // code's domain environment when given none (SecurityError 2000 outside script).
  korvex::ClassClosure* resolveClassByName(korvex::DomainEnv* domainEnv, korvex::String* name);
  korvex::ClassClosure* resolveClassByName(korvex::DomainEnv* domainEnv, const char* name);
  korvex::ClassClosure* resolveClassByName(korvex::String* name) { return resolveClassByName(nullptr, name); }
  // Whether the lookup succeeds: any error it raises answers false.
  bool hasDefinition(korvex::DomainEnv* domainEnv, korvex::String* name);
  // A Vector.<String> of the names the domain's scripts define, in the domain's table order: "uri::local",
  // or the local name alone in a namespace without a URI.
  korvex::VectorObject* definitionNames(korvex::DomainEnv* domainEnv);

  // ---- the platform object factory: the toplevel's own, else the core player's (null when neither)
  void setComponentFactory(ComponentFactory* factory) { componentFactory_ = factory; }
  ComponentFactory* componentFactory() const;
  // The support objects of the Camera, Microphone, Capabilities and Mouse class objects, made by the factory
  // (the generic one without either) on the first call of one of their natives; null when it makes none.
  CameraClassImpl* cameraClassImpl(korvex::ClassClosure* owner);
  MicrophoneClassImpl* microphoneClassImpl(korvex::ClassClosure* owner);
  PlatformCapabilities* platformCapabilities(korvex::ClassClosure* owner);
  CursorManager* cursorManager(korvex::ClassClosure* owner);

  // ---- multi-byte text (the toplevel's character sets, which the streams reach through it)
  // The code page of a character-set name (charset_names.h); 0 for an unknown name.
  int32_t charsetCodePage(korvex::String* name) override;
  // `length` bytes of `source` in the code page as a string: a UTF-16 code page (1200, 1201) reads an even
  // count. EOFError 2030 before anything is allocated when the source holds fewer bytes.
  korvex::String* readMultiByte(int32_t codePage, uint32_t length, korvex::DataInput* source) override;
  // The string in the code page onto `sink`: a UTF-16 code page (1200, 1201) its units in that page's byte
  // order, 65001 its UTF-8 bytes, any other the system code page's bytes up to the first zero one.
  void writeMultiByte(int32_t codePage, korvex::String* s, korvex::DataOutput* sink) override;

  // Milliseconds since the toplevel was made.
  int64_t elapsedMs() const;

  // The one IME object that System.ime hands out, made on its first read.
  QZgc::RCMember<korvex::ScriptObject> imeObject;
  // The general clipboard's object that Clipboard.generalClipboard hands out, made on its first read.
  QZgc::RCMember<korvex::ScriptObject> generalClipboard;

 private:
  explicit PlayerToplevel(PlayerAvmCore* core);
  korvex::Multiname qualifiedNameOf(std::string_view text);
  // The script environment that defines the name (null when none does; ReferenceError 1008 when two do).
  korvex::MethodEnv* definingScriptEnv(const korvex::Multiname& name, korvex::DomainEnv* domainEnv);
  // The definition of the name (a vector name's applied class), kEmptyAtom when nothing defines it; a part
  // of a vector name that nothing defines is ReferenceError 2131 naming that part.
  korvex::Atom lookupDefinition(korvex::DomainEnv* domainEnv, std::string_view text);
  korvex::Atom definitionOrThrow(korvex::DomainEnv* domainEnv, std::string_view text);
  ComponentFactory& factoryOrGeneric() const;

  PlayerAvmCore* core_;
  QZgc::GCMember<korvex::ClassTableBase> platformClasses_;
  korvex::GCList<korvex::ClassClosure> platformClassCache_;
  korvex::WeakRefList<ScriptPlayer> movies_;
  std::vector<std::string> registeredFontKeys_[2];  // [0] the other fonts, [1] CFF; parallel to the lists
  korvex::RCList<korvex::ScriptObject> registeredFonts_[2];
  QZgc::GCMember<PlayerCodeContext> codeContext_;
  QZgc::GCMember<korvex::DomainEnv> platformDomainEnv_;
  ComponentFactory* componentFactory_ = nullptr;
  std::unique_ptr<CameraClassImpl> cameraClassImpl_;
  std::unique_ptr<MicrophoneClassImpl> microphoneClassImpl_;
  std::unique_ptr<PlatformCapabilities> platformCapabilities_;
  std::unique_ptr<CursorManager> cursorManager_;
  int64_t creationTime_ = 0;
};

}  // namespace coreplayer
