// What a classic text field asks of the player it lives in: the player's content version, whether text
// scaling is precise, the report of corrupt movie data, the other loaded movies (for the font lookup),
// whether the platform's text input masks password text itself, and the legacy variables a field binds to.
// The player's factory implements it over the core player; tests give their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "player/core/util/code_page.h"

namespace coreplayer {
class BitmapCache;
class BoundTextField;
class CanvasFactory;
struct CharacterDef;
class CorePlayer;
class ScriptPlayer;
class SObject;
struct TextFocusSnapshot;
}  // namespace coreplayer

namespace textengine {
class TextEngineContext;
}

class Telemetry;

namespace textclassic {

class RichEdit;

class TextHost {
 public:
  virtual ~TextHost() = default;
  virtual int32_t contentVersion() const { return 12; }
  virtual bool preciseTextScaling() const { return false; }
  // The text engine context of device fonts (the process's standalone one unless the player gives its own).
  virtual textengine::TextEngineContext* textEngine();
  // Malformed movie data (the player's corrupt-data path).
  virtual void reportCorrupt() {}
  virtual std::vector<coreplayer::ScriptPlayer*> loadedMovies() const { return {}; }
  // The player of the field: its platform globals hold the advanced renderer (none without a player).
  virtual coreplayer::CorePlayer* corePlayer() const { return nullptr; }
  // Where a field's cache canvas comes from (the view's canvas factory; null: none) and the bitmap cache
  // that accounts it (null: none).
  virtual coreplayer::CanvasFactory* canvasFactory() { return nullptr; }
  virtual coreplayer::BitmapCache* bitmapCache() { return nullptr; }
  virtual bool textInputMasksPasswords() const { return false; }
  // The system's legacy code page is a double-byte one (enables the legacy CJK break tables).
  virtual bool systemDoubleByte() const { return coreplayer::systemCodePageIsDoubleByte(); }

  // The security sandbox of the field's movie (4 the runtime's, 5 the application's; 0 unknown or none).
  virtual int32_t sandboxType(coreplayer::ScriptPlayer* movie) const { return 0; }
  // The player's telemetry (none by default): setting a field's text is a span of it.
  virtual ::Telemetry* telemetry() const { return nullptr; }
  // The platform's code-page option: numeric references of HTML text go through the system code page.
  virtual bool codePageEntities() const { return false; }

  // The player's insert mode (off: typing overwrites), shared by all its fields.
  virtual bool insertMode() const { return true; }
  virtual void setInsertMode(bool on) {}
  // The platform's text clipboard. This platform keeps nothing on it: nothing is ever there to paste, and a
  // copy reaches no other application.
  virtual bool clipboardHasText() const { return false; }
  virtual std::optional<std::string> clipboardText() const { return std::nullopt; }
  virtual void setClipboardText(const std::string& text) {}
  // The script event "textInput" of a typed text on the field's script object; false when its default
  // action was prevented (the text field natives fill it).
  virtual bool dispatchTextInput(RichEdit* field, const std::string& text) { return true; }

  // The player's clock in milliseconds.
  virtual int64_t nowMs() const { return 0; }
  // The "link" event of an "event:" link with the text after the colon; false when the field has no script
  // object to hear it.
  virtual bool dispatchLinkEvent(RichEdit* field, const std::string& text) { return false; }
  // A link's url opened as a navigation of the field's movie to `target`.
  virtual void navigate(RichEdit* field, const std::string& url, const std::string& target) {}

  // ---- the field's script and legacy events (none by default)
  // One of the events of a field's script object, "change", "scroll" or "textInteractionModeChange", built
  // only when a listener is there.
  virtual void dispatchFieldEvent(RichEdit* field, const char* type) {}
  // A listener for `type` is on the path of the field's script object.
  virtual bool fieldListens(RichEdit* field, const char* type) const { return false; }
  // The legacy handler event of a field of a legacy movie: 19 "onChanged", 20 "onScroller".
  static constexpr int32_t kLegacyChanged = 19, kLegacyScroller = 20;
  virtual void queueLegacyEvent(RichEdit* field, int32_t event) {}

  // The font definition bound to a class of that name in the movie's script domain (none by default).
  virtual const coreplayer::CharacterDef* fontOfClass(coreplayer::ScriptPlayer* movie,
                                                      const std::string& name) {
    return nullptr;
  }

  // ---- legacy variables (none by default)
  // The full path of `name` seen from the timeline that holds `node`; empty when it cannot be formed.
  virtual std::string resolveVariablePath(coreplayer::SObject* node, const std::string& name) { return {}; }
  // The player's bound-field table.
  virtual void bindField(const std::string& path, coreplayer::BoundTextField* field) {}
  virtual void unbindField(const std::string& path, coreplayer::BoundTextField* field) {}
  // The value of the variable `name` (a name or a path) seen from the timeline that holds `node`, as text
  // (none when it cannot be read), and its store.
  virtual std::optional<std::string> variableText(coreplayer::SObject* node, const std::string& name) {
    return std::nullopt;
  }
  virtual void setVariableText(coreplayer::SObject* node, const std::string& name, const std::string& text) {}

  // ---- the focus of a field that a timeline's seek re-creates (none by default)
  // The focused field the window of `node` remembers while a timeline seeks; null when it remembers none.
  virtual const coreplayer::TextFocusSnapshot* textFocusSnapshot(coreplayer::SObject* node) const {
    return nullptr;
  }
  // `node` becomes its window's focus and text input node, with the focus rectangle around it.
  virtual void focusTextNode(coreplayer::SObject* node) {}

  // ---- the display objects of inline images (none by default). Each new object is a child of the field's
  // node; null when none was made.
  // The field is seen from script of the second VM (its node has a script text field object): its images
  // are script display objects. Otherwise they are the movie's characters placed by depth.
  virtual bool scriptImages(RichEdit* field) const { return false; }
  // Script fields: an instance of the class named `className`, named `name` when not empty; `raised` when
  // the lookup or the construction raised (the image then loads its source instead).
  virtual coreplayer::SObject* createImageFromClass(RichEdit* field, const std::string& className,
                                                    const std::string& name, bool* raised) {
    return nullptr;
  }
  // Script fields: a Loader named `name` that loads `url` (through its policy checks).
  virtual coreplayer::SObject* loadImageFromUrl(RichEdit* field, const std::string& url,
                                                const std::string& name, bool checkPolicyFile) {
    return nullptr;
  }
  // The movie's exported symbol `symbol` placed at the first free depth, or its empty sprite for a medium
  // (an empty `symbol`); `*depth` is where it went. Fields of legacy movies.
  virtual coreplayer::SObject* placeImageSymbol(RichEdit* field, const std::string& symbol,
                                                const std::string& name, int32_t* depth) {
    return nullptr;
  }
  // A legacy medium: the load of `url` into the placed node is queued.
  virtual void loadImageInto(RichEdit* field, coreplayer::SObject* node, const std::string& url,
                             bool checkPolicyFile) {}
  // A white box of the size (twips) at the field's origin that becomes the image's mask: a script Sprite,
  // or the empty sprite at `depth` + 10000 named "clipper-o-Depth" and `depth` for a legacy image.
  virtual coreplayer::SObject* createImageClip(RichEdit* field, int32_t widthTwips, int32_t heightTwips,
                                               int32_t depth) {
    return nullptr;
  }
  // The image's display object leaves the field's node.
  virtual void removeImageObject(RichEdit* field, coreplayer::SObject* node) {}
  // The node's instance name as text.
  virtual std::string imageName(RichEdit* field, coreplayer::SObject* node) { return {}; }
  // The display properties of an image's node by their legacy index (0 _x, 1 _y, 2 _xscale, 3 _yscale,
  // 8 _width, 9 _height).
  virtual double imageProperty(coreplayer::SObject* node, int32_t index) { return 0; }
  virtual void setImageProperty(coreplayer::SObject* node, int32_t index, double value) {}
};

// What the script text field objects do for their fields' inline images (the text field natives install it
// when they make their first field). Each operation answers for a field whose node has such an object.
class ScriptFieldImages {
 public:
  virtual bool isScriptField(RichEdit* field) = 0;
  virtual coreplayer::SObject* createImageFromClass(RichEdit* field, const std::string& className,
                                                    const std::string& name, bool* raised) = 0;
  virtual coreplayer::SObject* loadImageFromUrl(RichEdit* field, const std::string& url,
                                                const std::string& name, bool checkPolicyFile) = 0;
  virtual coreplayer::SObject* createImagePlaceholder(RichEdit* field, int32_t widthTwips,
                                                      int32_t heightTwips) = 0;
  virtual void removeImageChild(RichEdit* field, coreplayer::SObject* child) = 0;
  virtual std::string nameOfChild(RichEdit* field, coreplayer::SObject* child) = 0;

 protected:
  ~ScriptFieldImages() = default;
};
ScriptFieldImages* scriptFieldImages();
void installScriptFieldImages(ScriptFieldImages* images);

}  // namespace textclassic
