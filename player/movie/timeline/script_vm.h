// What the movie code needs of the script VM core: script blocks, class bindings and queued scripts. The
// script code of a movie is compiled ahead of time into the application; a movie carries only stubs that
// the VM matches against its compiled-code records. The core player makes the VM on first use
// (`MovieHost::ensureScriptVm`); until the VM exists a host gives none and script tags are left alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace QZgc {
class RCObject;
}

namespace coreplayer {

class ScriptPlayer;
class SObject;
struct CharacterDef;

class ScriptVm {
 public:
  virtual ~ScriptVm() = default;
  // A stub block (the bytes are valid only during the call) of the root movie; runNow unless the tag asked
  // for lazy initialisation.
  virtual void loadAbcBlock(const uint8_t* block, int32_t length, ScriptPlayer* root, bool runNow) = 0;
  // After the blocks of a frame: the libraries they depend on, with a new frame-script record.
  virtual void loadDependentLibraries(ScriptPlayer* root) {}
  // A SymbolClass entry: the class by name bound to the character (null for the main timeline, id 0).
  // False when the binding failed.
  virtual bool bindSymbolClass(ScriptPlayer* root, const char* className, CharacterDef* character) {
    return true;
  }
  virtual void runQueuedScripts(ScriptPlayer* root) {}
  // A node that a timeline of script VM content placed: its script object is made in the next
  // execute-queued pass.
  virtual void queueForConstruction(SObject* node) {}
  // A definition bound to a script class goes away: no class may lead to it any more.
  virtual void forgetCharacter(CharacterDef* character) {}
  // The metadata of a placement record: one serialised value (object encoding 3) read from the bytes
  // (valid only during the call) with the root movie's toplevel. The object read, else null; a decode error
  // is reported as uncaught and gives null.
  virtual QZgc::RCObject* decodePlacementMetadata(ScriptPlayer* root, const uint8_t* data, int32_t length) {
    return nullptr;
  }
};

// A timeline's scenes and frame labels (tag 86).
struct SceneLabelData {
  struct Scene {
    int32_t offset;
    std::string name;
    int32_t frameCount;
  };
  struct Label {
    int32_t frame;
    std::string name;
  };
  std::vector<Scene> scenes;
  std::vector<Label> labels;
};

// True for a block the VM takes as a stub: shorter than 1 byte, or a first 32-bit word of 0.
bool isScriptStub(const uint8_t* block, int32_t length);

}  // namespace coreplayer
