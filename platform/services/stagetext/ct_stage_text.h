// CTStageText: the platform half of one stage text. It keeps the script-visible values, turns them into the
// host input's values, lays the input out at the viewport (stage pixels to device pixels to points), picks
// its font at the stage's scale, draws it into bitmap pixels and owns the controller that does the host
// work. The stage side (the player's stage, its window's matrix, the keyboard rectangle) is reached through
// `StageTextStage`. The settings scripts set live in its `StageTextCache`, which its getters answer from.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/services/stagetext/stage_text_cache.h"
#include "platform/services/stagetext/stage_text_cntlr.h"

namespace stagetext {

class StageTextStage : public StageTextOwner {
 public:
  // The viewport in device pixels through the window's stage matrix (or the full-screen mapping); false
  // when the text is on no stage or the stage has no window.
  virtual bool stageToDevice(const coreplayer::SRECT& stage, coreplayer::SRECT* device) const = 0;
  // The window's current vertical stage scale.
  virtual double stageScaleY() const = 0;
  // The content's switch that clears the keyboard rectangle when a text with its keyboard up leaves.
  virtual bool clearsKeyboardRectOnRemoval() const = 0;
  virtual void clearSoftKeyboardRect() = 0;
  virtual std::vector<std::string> fontFamilyMembers(const std::string& family) const = 0;
  virtual std::string systemFontName() const = 0;
};

class CTStageText {
 public:
  // The settings record is a root of `gc` (none outside a player) and starts visible as `running` (the
  // flags of the running content, null when none runs) says; the host input shows or hides to match.
  CTStageText(StageTextStage* stage, bool multiline, QZgc::GC* gc = nullptr,
              const coreplayer::PlayerCompatibilityFlags* running = nullptr);

  const StageTextCache& settings() const { return cache_; }

  CTStageTextCntlr& controller() { return controller_; }

  void setText(std::u16string text) { controller_.setText(std::move(text)); }
  const std::u16string& getText() { return controller_.text(); }
  // Null: the system font.
  void setFontFamily(korvex::String* family);
  korvex::String* fontFamily() const { return cache_.fontFamily; }
  void setLocale(korvex::String* locale) { cache_.locale = locale; }
  korvex::String* locale() const { return cache_.locale; }
  void setFontSize(int size);
  int fontSize() const { return cache_.fontSize; }
  void setBold(bool bold);
  bool bold() const { return hasFlag(StageTextCache::kBold); }
  void setItalic(bool italic);
  bool italic() const { return hasFlag(StageTextCache::kItalic); }
  void setVisible(bool visible);
  bool visible() const { return hasFlag(StageTextCache::kVisible); }
  void setAutoCorrect(bool on);
  bool autoCorrect() const { return hasFlag(StageTextCache::kAutoCorrect); }
  void setColor(uint32_t argb);
  uint32_t getColor() const { return cache_.color; }
  void setMaxChars(int32_t maxChars);
  int32_t getMaxChars() const { return int32_t(cache_.maxChars); }
  // The script codes (as the script names them in order), kept as given.
  void setSoftKeyboardType(int code);
  int softKeyboardType() const { return cache_.softKeyboardType; }
  void setReturnKeyLabel(int code);
  int returnKeyLabel() const { return cache_.returnKeyLabel; }
  void setTextAlign(int code);
  int textAlign() const { return cache_.textAlign; }
  void setAutoCapitalize(int code);
  int autoCapitalize() const { return cache_.autoCapitalize; }
  // Null clears the pattern (everything passes).
  void setRestrict(const std::optional<std::u16string>& pattern);
  std::optional<std::u16string> getRestrict() const { return restrict_; }

  void addToStage(host::ui::View* stageView);
  void removeFromStage(bool stageGiven);
  // Null does nothing; without a stage the rectangle is kept for the next attachment.
  void setViewPort(const coreplayer::SRECT* rect);
  const coreplayer::SRECT& viewRect() const { return viewRect_; }

  // The input drawn at the stage's scale into `pixels` (premultiplied ARGB); `markChanged` gets the whole
  // area. False, with the pixels untouched, when nothing could draw (the desktop has no native drawing).
  bool drawViewPortToBitmap(uint32_t* pixels, int width, int height,
                            const std::function<void(int, int, int, int)>& markChanged);

  // The font the input was last given, for the tests and the drawing.
  const host::ui::TextFont& font() { return controller_.textView().font(); }

 private:
  void applyFont();
  bool hasFlag(uint32_t bit) const { return (cache_.flags & bit) != 0; }
  void setFlag(uint32_t bit, bool on) { cache_.flags = on ? cache_.flags | bit : cache_.flags & ~bit; }

  StageTextStage* stage_;
  // Made before the controller, which the settings are applied to.
  StageTextCache cache_;
  CTStageTextCntlr controller_;
  std::optional<std::u16string> restrict_;
  coreplayer::SRECT viewRect_;
  double stageScale_ = 1.0;
};

}  // namespace stagetext
