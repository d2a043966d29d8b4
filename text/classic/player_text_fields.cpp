// A field for an edit-text node: its bounds, flag word, font, size, colour, maximum length, paragraph
// layout and initial text from the movie's DefineEditText tag (every field bounded by the tag's data; a tag
// that ends early keeps what was read), laid out at once in its movie's embedded fonts or the device's.
#include "text/classic/player_text_fields.h"

#include <string>

#include "player/core/player/core_player.h"
#include "player/movie/node/sobject.h"
#include "player/movie/swf/font_glyphs.h"
#include "player/movie/timeline/script_player.h"
#include "text/classic/device/edevice.h"
#include "text/classic/model/rich_edit.h"
#include "text/classic/model/text_host.h"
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
  void reportCorrupt() override { player_->abortOnDataError(); }
  std::vector<ScriptPlayer*> loadedMovies() const override {
    std::vector<ScriptPlayer*> out;
    for (ScriptPlayer* m = player_->rootMovie(); m && out.size() < 4096; m = m->nextLevel.get())
      out.push_back(m);
    return out;
  }

 private:
  CorePlayer* player_;
};

// A bounded reader of the tag's data.
class TagReader {
 public:
  TagReader(const uint8_t* data, int32_t length) : data_(data), length_(length) {}
  bool ok() const { return ok_; }
  uint32_t u8() { return need(1) ? data_[at_++] : 0; }
  uint32_t u16() {
    if (!need(2)) return 0;
    uint32_t v = data_[at_] | uint32_t{data_[at_ + 1]} << 8;
    at_ += 2;
    return v;
  }
  std::string string() {
    std::string s;
    while (ok_ && at_ < length_ && data_[at_]) s.push_back(static_cast<char>(data_[at_++]));
    if (at_ < length_)
      at_++;
    else
      ok_ = false;
    return s;
  }

 private:
  bool need(int32_t n) {
    if (ok_ && at_ + n <= length_) return true;
    ok_ = false;
    return false;
  }
  const uint8_t* data_;
  int32_t length_;
  int32_t at_ = 0;
  bool ok_ = true;
};

// The name of a DefineFont2/3 font: after the flags, language and name length.
std::string fontName(const CharacterDef* font) {
  const uint8_t* data = nullptr;
  int32_t length = 0;
  if (!font || !coreplayer::characterData(font, &data, &length) || length < 3) return {};
  int32_t n = data[2];
  if (3 + n > length) return {};
  std::string name(reinterpret_cast<const char*>(data + 3), static_cast<size_t>(n));
  while (!name.empty() && name.back() == 0) name.pop_back();
  return name;
}

coreplayer::NodeTextField* createField(CorePlayer* p, coreplayer::SObject* node) {
  const CharacterDef* def = node ? node->character() : nullptr;
  ScriptPlayer* movie = def ? def->owner : nullptr;
  const uint8_t* data = nullptr;
  int32_t length = 0;
  if (!def || !movie || !coreplayer::characterData(def, &data, &length)) return nullptr;
  TagReader tag(data, length);
  uint32_t flags = tag.u16();
  auto host = std::make_unique<PlayerTextHost>(p);
  RichEdit* field = RichEdit::create(QZgc::gcOf(node), host.get(), movie,
                                     static_cast<int32_t>(movie->getSwfVersion()), flags);
  field->ownedHost = std::move(host);
  field->fromTag = true;
  field->setBounds(def->bounds);
  if (flags & 0x800) field->flags |= RichEdit::kBackground;
  if (flags & 0x1) {
    const CharacterDef* font = movie->findCharacter(static_cast<uint16_t>(tag.u16()));
    std::string name = fontName(font);
    field->charFormat.setFace(name, name);
    if (font && font->kind == coreplayer::kFontChar && font->tagCode >= 48) {
      const uint8_t* fd = nullptr;
      int32_t fl = 0;
      if (coreplayer::characterData(font, &fd, &fl) && fl > 1)
        field->languageCode = movie->getSwfVersion() < 6 ? ((fd[0] & 0x40) ? 2 : 1) : fd[1];
      uint32_t style = fl > 0 ? fd[0] & 3 : 0;
      field->charFormat.setFlags(style);
    }
  }
  if (flags & 0x8000) tag.string();  // the font class: found through the script domain with its issue
  if (flags & 0x1) field->charFormat.setSize(-static_cast<int32_t>(tag.u16()));
  if (flags & 0x4) {
    uint32_t r = tag.u8(), g = tag.u8(), b = tag.u8(), a = tag.u8();
    field->charFormat.color = a << 24 | r << 16 | g << 8 | b;
  }
  if (flags & 0x2) field->maxChars = static_cast<int32_t>(tag.u16());
  if (flags & 0x2000) {
    field->paraFormat.align = static_cast<int32_t>(tag.u8());
    field->paraFormat.leftMargin = static_cast<int32_t>(tag.u16());
    field->paraFormat.rightMargin = static_cast<int32_t>(tag.u16());
    field->paraFormat.indent = static_cast<int32_t>(tag.u16());
    field->paraFormat.leading = static_cast<int16_t>(tag.u16());
  }
  tag.string();  // the variable name: bound with the variables' issue
  std::string text = (flags & 0x80) ? tag.string() : std::string();
  field->updateTextMatrix(MATRIX::scale(3276, 3276));
  if (!text.empty()) field->setText(text.c_str());
  return field;
}

}  // namespace

void installClassicText(coreplayer::PlayerParts& parts) {
  parts.textFields = createField;
}

}  // namespace textclassic
