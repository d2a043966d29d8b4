#include "platform/services/stagetext/ct_stage_text.h"

#include "platform/host/settings/bundle.h"
#include "platform/services/stagetext/stage_text_codes.h"
#include "platform/services/stagetext/stage_text_font.h"

namespace stagetext {

CTStageText::CTStageText(StageTextStage* stage, bool multiline)
    : stage_(stage), controller_(stage, multiline) {
  AppFontTable::fillOnce(host::Bundle::main().infoValue("UIAppFonts"));
}

void CTStageText::setFontFamily(std::optional<std::string> family) {
  fontFamily_ = std::move(family);
  applyFont();
}

void CTStageText::setFontSize(int size) {
  fontSize_ = size;
  applyFont();
}

void CTStageText::setBold(bool bold) {
  bold_ = bold;
  applyFont();
}

void CTStageText::setItalic(bool italic) {
  italic_ = italic;
  applyFont();
}

void CTStageText::setColor(uint32_t argb) {
  textColor_ = argb;
  applyFont();
}

void CTStageText::setMaxChars(int32_t maxChars) {
  maxChars_ = maxChars;
  controller_.setMaxChars(maxChars);
}

void CTStageText::setSoftKeyboardType(int code) {
  softKeyboardType_ = code;
  controller_.textView().setKeyboardType(keyboardTypeFor(code));
}

void CTStageText::setReturnKeyLabel(int code) {
  returnKeyLabel_ = code;
  controller_.textView().setReturnKeyType(returnKeyTypeFor(code));
}

void CTStageText::setTextAlign(int code) {
  textAlign_ = code;
  controller_.textView().setTextAlignment(textAlignmentFor(code));
}

void CTStageText::setAutoCapitalize(int code) {
  autoCapitalize_ = code;
  controller_.textView().setAutocapitalizationType(autocapitalizationFor(code));
}

void CTStageText::setRestrict(const std::optional<std::u16string>& pattern) {
  restrict_ = pattern;
  if (!pattern) {
    controller_.setRestrictMap(nullptr);
    return;
  }
  controller_.setRestrictMap(
      std::make_unique<RestrictMap>(pattern->data(), static_cast<uint32_t>(pattern->size()), true));
}

void CTStageText::addToStage(host::ui::View* stageView) {
  controller_.setStage(stageView);
  setViewPort(&viewRect_);
}

void CTStageText::removeFromStage(bool stageGiven) {
  if (stageGiven && stage_->clearsKeyboardRectOnRemoval() &&
      controller_.willDispatchSoftKeyboardDeactivateEvent())
    stage_->clearSoftKeyboardRect();
  controller_.setStage(nullptr);
}

void CTStageText::setViewPort(const coreplayer::SRECT* rect) {
  if (rect == nullptr) return;
  viewRect_ = *rect;
  coreplayer::SRECT device;
  if (!stage_->stageToDevice(viewRect_, &device)) return;
  double s = stage_->screenScale() > 0 ? stage_->screenScale() : 1;
  controller_.updateViewPort(host::ui::CGRect::make(device.xmin / s, device.ymin / s,
                                                    double(device.xmax) / s - double(device.xmin) / s,
                                                    double(device.ymax) / s - double(device.ymin) / s));
  double scale = stage_->stageScaleY();
  if (scale != stageScale_) {
    stageScale_ = scale;
    applyFont();
  }
  // Script calls this from inside the player, so the report goes straight to the callback.
  if (Callback* c = stage_->callback()) c->onComplete();
}

void CTStageText::applyFont() {
  std::string name = chooseStageTextFontName(
      fontFamily_.value_or(""), bold_, italic_,
      [this](const std::string& family) { return stage_->fontFamilyMembers(family); },
      stage_->systemFontName());
  int size = pointSizeFor(fontSize_, stage_->screenScale(), stageScale_);
  controller_.textView().setFont({name, double(size)});
  controller_.textView().setTextColor(colorFromArgb(textColor_));
}

bool CTStageText::drawViewPortToBitmap(uint32_t* pixels, int width, int height,
                                       const std::function<void(int, int, int, int)>& markChanged) {
  host::ui::TextInput& view = controller_.textView();
  bool hidden = view.isHidden();
  view.setHidden(false);
  bool drawn = view.render(pixels, width, height);
  view.setHidden(hidden);
  if (!drawn) return false;
  if (markChanged) markChanged(0, 0, width, height);
  return true;
}

}  // namespace stagetext
