// CTStageText: the platform half of one stage text. It keeps the script-visible values, turns them into the
// host input's values, lays the input out at the viewport (stage pixels to device pixels to points), picks
// its font at the stage's scale, draws it into bitmap pixels and owns the controller that does the host
// work. The stage side (the player's stage, its window's matrix, the keyboard rectangle) is reached through
// `StageTextStage`.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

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
  CTStageText(StageTextStage* stage, bool multiline);

  CTStageTextCntlr& controller() { return controller_; }

  void setText(std::u16string text) { controller_.setText(std::move(text)); }
  const std::u16string& getText() { return controller_.text(); }
  void setFontFamily(std::optional<std::string> family);
  const std::optional<std::string>& fontFamily() const { return fontFamily_; }
  void setFontSize(int size);
  int fontSize() const { return fontSize_; }
  void setBold(bool bold);
  bool bold() const { return bold_; }
  void setItalic(bool italic);
  bool italic() const { return italic_; }
  void setColor(uint32_t argb);
  uint32_t getColor() const { return textColor_; }
  void setMaxChars(int32_t maxChars);
  int32_t getMaxChars() const { return maxChars_; }
  // The script codes (as the script names them in order), kept as given.
  void setSoftKeyboardType(int code);
  int softKeyboardType() const { return softKeyboardType_; }
  void setReturnKeyLabel(int code);
  int returnKeyLabel() const { return returnKeyLabel_; }
  void setTextAlign(int code);
  int textAlign() const { return textAlign_; }
  void setAutoCapitalize(int code);
  int autoCapitalize() const { return autoCapitalize_; }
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

  StageTextStage* stage_;
  CTStageTextCntlr controller_;
  std::optional<std::u16string> restrict_;
  coreplayer::SRECT viewRect_;
  double stageScale_ = 1.0;
  std::optional<std::string> fontFamily_;
  int fontSize_ = 0;
  bool bold_ = false, italic_ = false;
  uint32_t textColor_ = 0xFF000000;
  int32_t maxChars_ = 0;
  int softKeyboardType_ = 0, returnKeyLabel_ = 0, textAlign_ = 4, autoCapitalize_ = 0;
};

}  // namespace stagetext
