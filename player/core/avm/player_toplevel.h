// The player's global environment of script code (`PlayerToplevel`), the code context of a movie's code
// (`PlayerCodeContext`) and a movie's registry of symbol classes (`SymbolClassTable`). Player natives reach
// through the toplevel the running code's movie and security context, the platform library's classes, the
// standard argument checks and the symbol classes of the movies that share the toplevel.
#pragma once

#include <cstdint>
#include <vector>

#include "player/movie/geom/color.h"
#include "player/movie/geom/matrix.h"
#include "player/movie/geom/srect.h"
#include "vm/core/code_context.h"
#include "vm/core/guarded_list.h"
#include "vm/core/toplevel.h"
#include "vm/gc/gc_member.h"

namespace korvex {
class DomainEnv;
}  // namespace korvex

namespace coreplayer {

class PlayerAvmCore;
class ScriptPlayer;
struct CharacterDef;
struct PlayerCompatibilityFlags;

// Class indices of the platform library that the script host uses.
enum PlatformClassIndex : int32_t {
  kStackOverflowErrorClass = 0,
  kScriptTimeoutErrorClass = 1,
  kInvalidSWFErrorClass = 2,
  kWorkerDomainClass = 24,
  kColorTransformClass = 33,
  kMatrixClass = 71,
  kPointClass = 80,
  kRectangleClass = 88,
  kThrottleEventClass = 358,
  kDisplayObjectClass = 404,
  kWorkerClass = 408,
  kFrameLabelClass = 420,
  kFullScreenEventClass = 471,
  kBitmapClass = 483,
  kMorphShapeClass = 484,
  kShapeClass = 485,
  kStaticTextClass = 486,
  kVideoClass = 487,
  kUncaughtErrorEventClass = 499,
  kSimpleButtonClass = 507,
  kTextFieldClass = 508,
  kSpriteClass = 512,
  kStageClass = 515,
  kMovieClipClass = 518,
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
  void setCodeContext(PlayerCodeContext* context) { codeContext_ = context; }
  PlayerCodeContext* codeContext() const { return codeContext_; }
  int64_t creationTime() const { return creationTime_; }

  // ---- the running code (SecurityError 2000 when no frame has a code context)
  PlayerCodeContext* currentCodeContextOrThrow();
  QZgc::GCObject* currentSecurityContextOrThrow() { return currentCodeContextOrThrow()->securityContext(); }
  ScriptPlayer* currentScriptPlayerOrThrow() { return currentCodeContextOrThrow()->movie(); }
  korvex::DomainEnv* currentDomainEnvOrThrow() { return currentCodeContextOrThrow()->domainEnv(); }

  // ---- argument checks (each throws the standard error with its arguments in the message)
  void checkNull(korvex::Atom value, const char* name);    // TypeError 2007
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
  // A class by its qualified name ("a.b.C" or "a.b::C") in the domain environment; ReferenceError 1014
  // naming it when nothing defines it as a class.
  korvex::ClassClosure* resolveClassByName(korvex::DomainEnv* domainEnv, const char* name);

 private:
  explicit PlayerToplevel(PlayerAvmCore* core);

  PlayerAvmCore* core_;
  QZgc::GCMember<korvex::ClassTableBase> platformClasses_;
  korvex::GCList<korvex::ClassClosure> platformClassCache_;
  korvex::WeakRefList<ScriptPlayer> movies_;
  QZgc::GCMember<PlayerCodeContext> codeContext_;
  int64_t creationTime_ = 0;
};

}  // namespace coreplayer
