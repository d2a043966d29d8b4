#include "platform/services/stagetext/ct_stage_text.h"

#include "platform/host/settings/bundle.h"
#include "platform/services/stagetext/stage_text_codes.h"
#include "platform/services/stagetext/stage_text_font.h"
#include "vm/lib/vm_string.h"

namespace stagetext {

CTStageText::CTStageText(StageTextStage* stage, bool multiline, QZgc::GC* gc,
                         const coreplayer::PlayerCompatibilityFlags* running)
    : stage_(stage), cache_(gc, running), controller_(stage, multiline) {
  AppFontTable::fillOnce(host::Bundle::main().infoValue("UIAppFonts"));
  controller_.setVisible(visible());
}

void CTStageText::setFontFamily(korvex::String* family) {
  cache_.fontFamily = family;
  applyFont();
}

void CTStageText::setFontSize(int size) {
  cache_.fontSize = size;
  applyFont();
}

void CTStageText::setBold(bool bold) {
  setFlag(StageTextCache::kBold, bold);
  applyFont();
}

void CTStageText::setItalic(bool italic) {
  setFlag(StageTextCache::kItalic, italic);
  applyFont();
}

void CTStageText::setVisible(bool visible) {
  setFlag(StageTextCache::kVisible, visible);
  controller_.setVisible(visible);
}

void CTStageText::setAutoCorrect(bool on) {
  setFlag(StageTextCache::kAutoCorrect, on);
  controller_.setAutoCorrect(on);
}

void CTStageText::setColor(uint32_t argb) {
  cache_.color = argb;
  applyFont();
}

void CTStageText::setMaxChars(int32_t maxChars) {
  cache_.maxChars = uint32_t(maxChars);
  controller_.setMaxChars(maxChars);
}

void CTStageText::setSoftKeyboardType(int code) {
  cache_.softKeyboardType = code;
  controller_.textView().setKeyboardType(keyboardTypeFor(code));
}

void CTStageText::setReturnKeyLabel(int code) {
  cache_.returnKeyLabel = code;
  controller_.textView().setReturnKeyType(returnKeyTypeFor(code));
}

void CTStageText::setTextAlign(int code) {
  cache_.textAlign = uint8_t(code);
  controller_.textView().setTextAlignment(textAlignmentFor(code));
}

void CTStageText::setAutoCapitalize(int code) {
  cache_.autoCapitalize = code;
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
  std::string family;
  if (korvex::String* name = cache_.fontFamily) {
    korvex::StringUtf8Buffer utf8(name);
    family.assign(utf8.c_str(), size_t(utf8.length()));
  }
  std::string name = chooseStageTextFontName(
      family, bold(), italic(),
      [this](const std::string& family) { return stage_->fontFamilyMembers(family); },
      stage_->systemFontName());
  int size = pointSizeFor(cache_.fontSize, stage_->screenScale(), stageScale_);
  controller_.textView().setFont({name, double(size)});
  controller_.textView().setTextColor(colorFromArgb(cache_.color));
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
