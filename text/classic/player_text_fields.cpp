// A field for an edit-text node, made from the movie's DefineEditText tag (`RichEdit::initFromNode`), laid
// out at once and shown with its bound variable's value or its initial text; the text host over the core
// player, with the player's bound-field table and the legacy variables.
#include "text/classic/player_text_fields.h"

#include <string>

#include "diag/telemetry.h"
#include "net/security/security_context.h"
#include "net/security/security_context_url_view.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/player/core_player.h"
#include "player/core/player/movie_clip_object.h"
#include "player/core/player/navigation.h"
#include "player/core/player/player_display_list.h"
#include "player/core/player/url_access.h"
#include "player/core/player/url_request.h"
#include "player/movie/draw/drawing_list.h"
#include "player/movie/node/sobject.h"
#include "player/movie/swf/font_glyphs.h"
#include "player/movie/timeline/placement.h"
#include "player/movie/timeline/script_player.h"
#include "player/movie/timeline/script_thread.h"
#include "render/soft/window.h"
#include "text/classic/advanced/mardle.h"
#include "text/classic/device/device_font_service.h"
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
  coreplayer::CanvasFactory* canvasFactory() override {
    coreplayer::PlayerDisplayList* list = mainList();
    return list ? list->surfaceCanvases() : nullptr;
  }
  coreplayer::BitmapCache* bitmapCache() override { return player_->bitmapCache.get(); }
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
  // A link is a request of the field's movie on the player's URL request queue: it navigates after the
  // frame's scripts, through the player's URL and navigation checks.
  void navigate(RichEdit* field, const std::string& url, const std::string& target) override {
    queueRequest(field, url, target.empty() ? "_self" : target, 0, true);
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
  const coreplayer::CharacterDef* fontOfClass(ScriptPlayer* movie, const std::string& name) override {
    return player_->avmCore ? player_->avmCore->fontOfClassName(movie, name.c_str()) : nullptr;
  }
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
  // Inline images: a field seen from script makes them through its script object; the display properties
  // are the legacy ones of any node.
  bool scriptImages(RichEdit* field) const override { return scriptObjectOf(field) != nullptr; }
  coreplayer::SObject* createImageFromClass(RichEdit* field, const std::string& className,
                                            const std::string& name, bool* raised) override {
    ScriptFieldImages* images = scriptObjectOf(field);
    return images ? images->createImageFromClass(field, className, name, raised) : nullptr;
  }
  coreplayer::SObject* loadImageFromUrl(RichEdit* field, const std::string& url, const std::string& name,
                                        bool checkPolicyFile) override {
    ScriptFieldImages* images = scriptObjectOf(field);
    return images ? images->loadImageFromUrl(field, url, name, checkPolicyFile) : nullptr;
  }
  void removeImageObject(RichEdit* field, coreplayer::SObject* node) override {
    if (ScriptFieldImages* images = scriptObjectOf(field)) {
      images->removeImageChild(field, node);
      return;
    }
    coreplayer::DisplayList::removeObjectAtDepth(player_->placement(), field->node, node->depth, nullptr);
  }
  // Legacy fields: the movie's characters placed at the first free depth under the field's node.
  coreplayer::SObject* placeImageSymbol(RichEdit* field, const std::string& symbol, const std::string& name,
                                        int32_t* depth) override {
    ScriptPlayer* movie = field->movie();
    if (!field->node || !movie) return nullptr;
    const int32_t at = firstFreeDepth(field->node);
    CharacterDef* c = symbol.empty() ? reservedSprite(movie) : movie->findExport(symbol.c_str());
    for (int i = 0; c && c->kind == coreplayer::kImportAliasChar && i < kMaxAliasChain; i++)
      c = c->importTarget();
    if (at < 0 || !c ||
        (c->kind != coreplayer::kShapeChar && c->kind != coreplayer::kSpriteChar &&
         c->kind != coreplayer::kLoadedMovieChar))
      return nullptr;
    *depth = at;
    return placeAt(field, c, at, name);
  }
  // A legacy medium: a load of the source into the placed clip, queued as the field's movie's request.
  void loadImageInto(RichEdit* field, coreplayer::SObject* node, const std::string& url,
                     bool checkPolicyFile) override {
    coreplayer::ScriptThread* timeline = node->timeline();
    if (!timeline || url.empty()) return;
    queueRequest(field, url, player_->getTargetPath(timeline, '.', 0), coreplayer::kGetUrlTargetIsString,
                 false);
  }
  // The mask of a legacy image placed at `depth`: the reserved sprite at depth + 10000 (whatever stood there
  // goes), named "clipper-o-Depth" and the depth, holding a white box of the size.
  coreplayer::SObject* createImageClip(RichEdit* field, int32_t widthTwips, int32_t heightTwips,
                                       int32_t depth) override {
    if (ScriptFieldImages* images = scriptObjectOf(field))
      return images->createImagePlaceholder(field, widthTwips, heightTwips);
    ScriptPlayer* movie = field->movie();
    CharacterDef* sprite = movie ? reservedSprite(movie) : nullptr;
    if (!field->node || !sprite || depth > kLastImageDepth - kClipDepthOffset) return nullptr;
    const int32_t at = depth + kClipDepthOffset;
    coreplayer::DisplayList::removeObjectAtDepth(player_->placement(), field->node, at, nullptr);
    coreplayer::SObject* clip = placeAt(field, sprite, at, "clipper-o-Depth" + std::to_string(depth));
    auto* drawing = clip ? static_cast<coreplayer::DrawingList*>(clip->ensureDrawing()) : nullptr;
    if (!drawing) return clip;
    drawing->beginFill(clip, 0xFFFFFF, false, 100);
    drawing->lineStyle(clip, 0, 0xFFFFFF, false, 0, kDefaultMiterLimit, 100);
    drawing->moveTo(clip, 0, 0);
    drawing->lineTo(clip, widthTwips, 0);
    drawing->lineTo(clip, widthTwips, heightTwips);
    drawing->lineTo(clip, 0, heightTwips);
    drawing->lineTo(clip, 0, 0);
    drawing->endFill(clip);
    return clip;
  }
  std::string imageName(RichEdit* field, coreplayer::SObject* node) override {
    ScriptFieldImages* images = scriptObjectOf(field);
    return images ? images->nameOfChild(field, node) : std::string();
  }
  double imageProperty(coreplayer::SObject* node, int32_t index) override {
    return player_->getClipNumberProperty(node, index);
  }
  void setImageProperty(coreplayer::SObject* node, int32_t index, double value) override {
    player_->setClipNumberProperty(node, index, value);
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
  static constexpr int32_t kMaxAliasChain = 16;
  static constexpr int32_t kLastImageDepth = 0x7EFFFFFC;
  static constexpr int32_t kClipDepthOffset = 10000;
  static constexpr int32_t kDefaultMiterLimit = 3 * 256;
  // The first depth from 0 up that no child of `node` holds (children go by ascending depth); -1 past the
  // last depth an image may take.
  static int32_t firstFreeDepth(coreplayer::SObject* node) {
    int32_t depth = 0;
    for (coreplayer::SObject* c = node->firstChild(); c && c->depth <= depth; c = c->nextSibling())
      if (c->depth == depth && ++depth > kLastImageDepth) return -1;
    return depth;
  }
  // The movie's reserved empty sprite of one frame, defined on first use; null when its id holds another
  // kind of character.
  static CharacterDef* reservedSprite(ScriptPlayer* movie) {
    CharacterDef* c = movie->findCharacter(coreplayer::kScriptClipId);
    if (!c) {
      c = movie->createCharacter(coreplayer::kScriptClipId);
      if (!c) return nullptr;
      c->kind = coreplayer::kSpriteChar;
      c->kindData.sprite.frameCount = 1;
    }
    return c->kind == coreplayer::kSpriteChar ? c : nullptr;
  }
  // A request of the field's movie (with its security context) on the player's queue; nothing without one.
  void queueRequest(RichEdit* field, const std::string& url, const std::string& target, uint32_t flags,
                    bool userInitiated) {
    ScriptPlayer* movie = field->movie();
    auto* context = movie ? coreplayer::SecurityContext::from(movie->securityContext.get()) : nullptr;
    if (!context || !player_->network) return;
    auto* request = new coreplayer::URLRequest();
    request->url = url;
    request->target = target;
    request->requestFlags = flags;
    request->userInitiated = userInitiated;
    request->requestContext = coreplayer::SecurityContextUrlView::create(player_->gc, context);
    player_->network->queueUrlRequest(request);
  }
  // The nearest timeline at or above the field's node: the one that places its images.
  static coreplayer::ScriptThread* placingTimeline(RichEdit* field) {
    for (coreplayer::SObject* n = field->node; n; n = n->parent())
      if (coreplayer::ScriptThread* t = n->timeline()) return t;
    return nullptr;
  }
  // `c` placed under the field's node at `depth` with the identity transforms, named `name` when given.
  coreplayer::SObject* placeAt(RichEdit* field, CharacterDef* c, int32_t depth, const std::string& name) {
    coreplayer::PlaceInfo info;
    info.flags = coreplayer::PlaceInfo::kCharacter | coreplayer::PlaceInfo::kMatrix |
                 coreplayer::PlaceInfo::kColorTransform;
    info.character = c;
    info.depth = depth;
    info.thread = placingTimeline(field);
    if (!name.empty()) {
      info.flags |= coreplayer::PlaceInfo::kName;
      info.name = player_->internName(name.c_str());
    }
    return coreplayer::DisplayList::placeObject(player_->placement(), field->node, info);
  }
  // The script fields' image operations when the field is one.
  static ScriptFieldImages* scriptObjectOf(RichEdit* field) {
    ScriptFieldImages* images = scriptFieldImages();
    return images && images->isScriptField(field) ? images : nullptr;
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

ScriptFieldImages* gScriptFieldImages = nullptr;

}  // namespace

bool FieldSnapshotHost::editTextInSnapshot(coreplayer::SObject* node) {
  coreplayer::NodeTextField* field = node->editText();
  return field && (field->textFlags() & coreplayer::NodeTextField::kWasStatic);
}

bool FieldSnapshotHost::editTextContent(coreplayer::SObject* node, coreplayer::VexilString* out) {
  auto* field = static_cast<RichEdit*>(node->editText());
  if (!field) return false;
  out->assignCString(field->getTextRange(0, field->length, "\r").c_str());
  return true;
}

RichEdit* createDetachedField(CorePlayer* p, ScriptPlayer* movie) {
  if (!movie) movie = p->rootMovie();
  if (!movie) return nullptr;
  auto host = std::make_unique<PlayerTextHost>(p);
  RichEdit* field =
      RichEdit::create(p->collector(), host.get(), movie, static_cast<int32_t>(movie->getSwfVersion()), 0);
  field->ownedHost = std::move(host);
  field->updateTextMatrix(MATRIX::scale(3276, 3276));
  return field;
}

ScriptFieldImages* scriptFieldImages() {
  return gScriptFieldImages;
}

void installScriptFieldImages(ScriptFieldImages* images) {
  gScriptFieldImages = images;
}

void installClassicText(coreplayer::PlayerParts& parts) {
  parts.textFields = createField;
  parts.glyphCaches = advanced::makeGlyphAgeing;
  parts.fontService = &deviceFontService();
}

}  // namespace textclassic
