// A field for an edit-text node, made from the movie's DefineEditText tag (`RichEdit::initFromNode`), laid
// out at once and shown with its bound variable's value or its initial text; the text host over the core
// player, with the player's bound-field table and the legacy variables.
#include "text/classic/player_text_fields.h"

#include <string>

#include "diag/telemetry.h"
#include "net/security/security_context.h"
#include "platform/host/ui/url_opening.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/player/core_player.h"
#include "player/core/player/movie_clip_object.h"
#include "player/core/player/player_display_list.h"
#include "player/core/player/url_access.h"
#include "player/movie/node/sobject.h"
#include "player/movie/swf/font_glyphs.h"
#include "player/movie/timeline/script_player.h"
#include "player/movie/timeline/script_thread.h"
#include "render/soft/window.h"
#include "text/classic/advanced/mardle.h"
#include "text/classic/device/edevice.h"
#include "text/classic/model/rich_edit.h"
#include "text/classic/model/text_host.h"
#include "text/engine/natives/engine_context.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/gc/gc_object.h"

namespace textclassic {

namespace {

using coreplayer::CharacterDef;
using coreplayer::CorePlayer;
using coreplayer::ScriptPlayer;

class PlayerTextHost : public TextHost {
 public:
  explicit PlayerTextHost(CorePlayer* p) : player_(p) {}
  int32_t contentVersion() const override { return player_->contentVersion(); }
  bool preciseTextScaling() const override { return player_->contentVersion() >= 8; }
  textengine::TextEngineContext* textEngine() override {
    if (!player_->globals) return TextHost::textEngine();
    return textengine::engineContext(player_->globals->host(), player_, nullptr);
  }
  void reportCorrupt() override { player_->abortOnDataError(); }
  coreplayer::CorePlayer* corePlayer() const override { return player_; }
  // The insert mode is the process's, shared by every field of every player.
  bool insertMode() const override {
    return player_->globals ? player_->globals->host().textInsertMode() : true;
  }
  void setInsertMode(bool on) override {
    if (player_->globals) player_->globals->host().setTextInsertMode(on);
  }
  int64_t nowMs() const override { return static_cast<int64_t>(player_->currentTimeMs()); }
  bool dispatchLinkEvent(RichEdit* field, const std::string& text) override {
    if (!field->node || !field->node->getScriptObject() || !player_->avmCore) return false;
    player_->avmCore->dispatchTextEvent(field->node, "link", text, false);
    return true;
  }
  // A link opens a window only when the movie may navigate to its url, as any navigation of the movie.
  void navigate(RichEdit* field, const std::string& url, const std::string& target) override {
    ScriptPlayer* movie = field->movie();
    if (movie &&
        player_->checkNavigateUrlScheme(movie, url, coreplayer::kWindowRequest) == coreplayer::kUrlAllowed)
      host::ui::openURL(url);
  }
  void dispatchFieldEvent(RichEdit* field, const char* type) override {
    if (field->node && player_->avmCore) player_->avmCore->dispatchTextFieldEvent(field->node, type);
  }
  bool fieldListens(RichEdit* field, const char* type) const override {
    return field->node && player_->avmCore && player_->avmCore->textFieldListens(field->node, type);
  }
  bool dispatchTextInput(RichEdit* field, const std::string& text) override {
    return !player_->avmCore || player_->avmCore->dispatchTextEvent(field->node, "textInput", text, true);
  }
  // The sandbox of the field's movie, from the security context its admission gave it.
  int32_t sandboxType(ScriptPlayer* movie) const override {
    const coreplayer::SecurityContext* context =
        movie ? coreplayer::SecurityContext::from(movie->securityContext.get()) : nullptr;
    return context ? context->getSandboxType() : 0;
  }
  ::Telemetry* telemetry() const override { return player_->telemetryObject(); }
  std::string resolveVariablePath(coreplayer::SObject* node, const std::string& name) override {
    coreplayer::SObject* parent = node ? node->parent() : nullptr;
    coreplayer::ScriptThread* timeline = parent ? parent->timeline() : nullptr;
    return timeline ? player_->timelineVariablePath(timeline, name.c_str()) : std::string();
  }
  void bindField(const std::string& path, coreplayer::BoundTextField* field) override {
    player_->editTextTable.bind(path.c_str(), field);
  }
  void unbindField(const std::string& path, coreplayer::BoundTextField* field) override {
    player_->editTextTable.unbind(path.c_str(), field);
  }
  std::optional<std::string> variableText(coreplayer::SObject* node, const std::string& name) override {
    coreplayer::LegacyBridge* bridge = player_->legacyBridge();
    coreplayer::ScriptObject* start = startClip(node);
    char* text = bridge && start ? bridge->getVariableStringByName(start, name.c_str()) : nullptr;
    if (!text) return std::nullopt;
    std::string out(text);
    QZgc::systemFree(text);
    return out;
  }
  void setVariableText(coreplayer::SObject* node, const std::string& name, const std::string& text) override {
    coreplayer::LegacyBridge* bridge = player_->legacyBridge();
    if (coreplayer::ScriptObject* start = startClip(node); bridge && start)
      bridge->setVariableString(start, name.c_str(), text.c_str());
  }
  // The player's one window keeps the snapshot of the focused field while a timeline seeks.
  const coreplayer::TextFocusSnapshot* textFocusSnapshot(coreplayer::SObject*) const override {
    coreplayer::PlayerDisplayList* list = mainList();
    return list && list->window() ? &list->window()->textFocus : nullptr;
  }
  void focusTextNode(coreplayer::SObject* node) override {
    coreplayer::PlayerDisplayList* list = mainList();
    if (!list) return;
    list->setFocus(node, nullptr);
    list->setTextInputFocus(node, false);
  }
  std::vector<ScriptPlayer*> loadedMovies() const override {
    std::vector<ScriptPlayer*> out;
    for (ScriptPlayer* m = player_->rootMovie(); m && out.size() < 4096; m = m->nextLevel.get())
      out.push_back(m);
    return out;
  }

 private:
  coreplayer::PlayerDisplayList* mainList() const {
    return dynamic_cast<coreplayer::PlayerDisplayList*>(player_->mainDisplayList.get());
  }
  // The script object of the timeline that holds the field's node.
  static coreplayer::ScriptObject* startClip(coreplayer::SObject* node) {
    coreplayer::SObject* parent = node ? node->parent() : nullptr;
    coreplayer::ScriptThread* timeline = parent ? parent->timeline() : nullptr;
    return timeline ? timeline->legacyObject : nullptr;
  }
  CorePlayer* player_;
};

coreplayer::NodeTextField* createField(CorePlayer* p, coreplayer::SObject* node) {
  const CharacterDef* def = node ? node->character() : nullptr;
  ScriptPlayer* movie = def ? def->owner : nullptr;
  if (!def || !movie) return nullptr;
  auto host = std::make_unique<PlayerTextHost>(p);
  RichEdit* field =
      RichEdit::create(QZgc::gcOf(node), host.get(), movie, static_cast<int32_t>(movie->getSwfVersion()), 0);
  field->ownedHost = std::move(host);
  field->fromTag = true;
  field->initFromNode(node);
  field->updateTextMatrix(MATRIX::scale(3276, 3276));
  // A bound variable that holds a value shows it; otherwise the initial text shows (and is stored into it).
  field->takeValue = true;
  field->refreshFromVariable();
  return field;
}

}  // namespace

void installClassicText(coreplayer::PlayerParts& parts) {
  parts.textFields = createField;
  parts.glyphCaches = advanced::makeGlyphAgeing;
}

}  // namespace textclassic
