// Fields in a collector of their own, over a host that records corrupt-data reports, with a fixed-advance
// device (device mode: every character 10 layout units, ascent = points, descent = points / 4) or the real
// device over embedded fonts defined in a test movie. Free of the test framework, so benchmarks use it too.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "player/movie/swf/swf_data_ref.h"
#include "player/movie/timeline/font_tags.h"
#include "player/movie/timeline/script_player.h"
#include "tests/support/font_writer.h"
#include "tests/support/movie_test_env.h"
#include "text/classic/device/edevice.h"
#include "text/classic/model/rich_edit.h"
#include "text/classic/model/text_host.h"
#include "vm/gc/gc_root.h"

namespace textclassic::testing {

class RecordingTextHost : public TextHost {
 public:
  int32_t contentVersion() const override { return playerVersion; }
  bool preciseTextScaling() const override { return precise; }
  void reportCorrupt() override { corrupt++; }
  std::vector<coreplayer::ScriptPlayer*> loadedMovies() const override { return movies; }
  bool systemDoubleByte() const override { return doubleByte; }

  int32_t playerVersion = 10;
  bool precise = false;
  bool doubleByte = false;
  int corrupt = 0;
  std::vector<coreplayer::ScriptPlayer*> movies;
};

// Device mode with fixed advances.
class FixedAdvanceDevice : public EDevice {
 public:
  explicit FixedAdvanceDevice(int32_t advance = 10) : advance_(advance) {}
  int32_t measureDeviceText(const uint16_t* chars, int32_t count, int32_t, int32_t* height) override {
    if (height) *height = 0;
    int32_t w = 0;
    for (int32_t i = 0; i < count; i++) w += chars[i] == '*' ? advance_ / 2 : advance_;
    return w;
  }
  void deviceFontMetrics(int32_t* ascent, int32_t* descent, int32_t* size) override {
    int32_t points = format ? -format->size / 20 : 0;
    *ascent = points;
    *descent = points / 4;
    *size = points;
  }

 private:
  int32_t advance_;
};

class TextWorld {
 public:
  TextWorld() : root_(env_.gc(), slots_, sizeof slots_) {}

  // A device-mode field of 200 x 100 pixels (a 196 x 96 layout area at 20 twips a pixel) in 12-point text.
  RichEdit* field(int32_t version, uint32_t flags = RichEdit::kWordWrap | RichEdit::kMultiline,
                  coreplayer::SRECT bounds = {0, 4000, 0, 2000}, int32_t advance = 10) {
    RichEdit* r = RichEdit::create(env_.gc(), &host, nullptr, version, flags,
                                   std::make_unique<FixedAdvanceDevice>(advance));
    keep(r);
    r->charFormat.setSize(-240);
    r->setBounds(bounds);
    r->updateTextMatrix(MATRIX::scale(3276, 3276));
    return r;
  }
  // A vector-mode field over `movie`'s fonts with the face `face` at `size` twips.
  RichEdit* embeddedField(int32_t version, const std::string& face, int32_t size = 240,
                          uint32_t flags = RichEdit::kWordWrap | RichEdit::kMultiline | RichEdit::kEmbedFonts,
                          coreplayer::SRECT bounds = {0, 4000, 0, 2000}) {
    RichEdit* r = RichEdit::create(env_.gc(), &host, movie(), version, flags);
    keep(r);
    r->charFormat.setFace(face, face);
    r->charFormat.setSize(-size);
    r->setBounds(bounds);
    r->updateTextMatrix(MATRIX::scale(3276, 3276));
    return r;
  }
  coreplayer::ScriptPlayer* movie() {
    if (!movie_) movie_ = env_.movie(&movieHost_);
    return movie_;
  }
  coreplayer::ScriptPlayer* otherMovie() {
    coreplayer::ScriptPlayer* m = env_.movie(&movieHost_);
    host.movies.push_back(m);
    return m;
  }
  // A font character of `m` over the writer's body (without its id), with its kerning, under its name.
  coreplayer::CharacterDef* defineFont(coreplayer::ScriptPlayer* m, uint16_t id,
                                       const tarro::testing::FontSpec& spec, bool registerName = true) {
    std::vector<uint8_t> body = tarro::testing::fontBody(id, spec);
    return defineFontData(m, id, spec.define3 ? 75 : 48, {body.begin() + 2, body.end()}, spec, registerName);
  }
  coreplayer::CharacterDef* defineFontData(coreplayer::ScriptPlayer* m, uint16_t id, uint16_t tag,
                                           const std::vector<uint8_t>& data,
                                           const tarro::testing::FontSpec& spec, bool registerName = true) {
    std::vector<uint8_t>& kept = store_.emplace_back(1, 0);
    kept.insert(kept.end(), data.begin(), data.end());
    coreplayer::CharacterDef* def = m->createCharacter(id);
    def->kind = coreplayer::kFontChar;
    def->tagCode = tag;
    coreplayer::SwfDataRef::create(&def->heldData, kept.data(), static_cast<int32_t>(kept.size()));
    def->filePosition = 1;
    def->dataLength = static_cast<int32_t>(data.size());
    auto* record = new coreplayer::FontRecord;
    for (auto [a, b, k] : spec.kerning) record->kerning[uint32_t{a} << 16 | b] = k;
    def->kindData.font.record = record;
    uint32_t style = (spec.bold ? 1 : 0) | (spec.italic ? 2 : 0);
    if (registerName) m->registerFont(def, spec.name.c_str(), style, false);
    return def;
  }
  // The fields made so far are no longer kept, and a full collection without a stack scan finalises them
  // (call it where nothing on the stack refers to one).
  void releaseFields() {
    for (auto& s : slots_) s = nullptr;
    env_.gc()->collect(false);
  }
  void keep(RichEdit* r) {
    for (auto& s : slots_)
      if (!s) {
        s = r;
        return;
      }
  }

  tarro::testing::RecordingHost movieHost_;
  std::deque<std::vector<uint8_t>> store_;  // font data; outlives the movies
  tarro::testing::MovieTestEnv env_;
  RecordingTextHost host;

 private:
  RichEdit* slots_[16] = {};
  QZgc::GCRoot root_;
  coreplayer::ScriptPlayer* movie_ = nullptr;
};

}  // namespace textclassic::testing
