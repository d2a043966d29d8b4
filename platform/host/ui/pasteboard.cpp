#include "platform/host/ui/pasteboard.h"

#include <atomic>
#include <cstdint>
#include <map>

namespace host::ui {

namespace {

constexpr const char kGeneralName[] = "tarro.pasteboard.general";

struct Registry {
  std::mutex lock;
  std::map<std::string, std::shared_ptr<Pasteboard>> named;
  std::shared_ptr<Pasteboard> general = std::make_shared<Pasteboard>(kGeneralName, true);
  uint64_t made = 0;
};

Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

std::atomic<SystemClipboard*> gSystemClipboard{nullptr};

}  // namespace

void Pasteboard::setSystemClipboard(SystemClipboard* clipboard) {
  gSystemClipboard.store(clipboard);
}

SystemClipboard* Pasteboard::system() const {
  return general_ ? gSystemClipboard.load() : nullptr;
}

std::shared_ptr<Pasteboard> Pasteboard::general() {
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  return r.general;
}

std::shared_ptr<Pasteboard> Pasteboard::withUniqueName() {
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  auto board = std::make_shared<Pasteboard>("tarro.pasteboard." + std::to_string(++r.made));
  r.named[board->name()] = board;
  return board;
}

std::shared_ptr<Pasteboard> Pasteboard::named(const std::string& name) {
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  if (name == kGeneralName) return r.general;
  const auto it = r.named.find(name);
  return it == r.named.end() ? nullptr : it->second;
}

void Pasteboard::remove(const std::string& name) {
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  r.named.erase(name);
}

bool Pasteboard::hasString() const {
  if (SystemClipboard* clipboard = system()) return clipboard->text().has_value();
  std::lock_guard<std::mutex> hold(lock_);
  return text_.has_value();
}

std::optional<std::string> Pasteboard::string() const {
  if (SystemClipboard* clipboard = system()) return clipboard->text();
  std::lock_guard<std::mutex> hold(lock_);
  return text_;
}

void Pasteboard::setString(const std::string& text) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    image_.reset();
    if (!system()) text_ = text;
  }
  if (SystemClipboard* clipboard = system()) clipboard->setText(text);
}

void Pasteboard::setImage(std::shared_ptr<const Image> image) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    image_ = std::move(image);
    if (!system()) text_.reset();
  }
  // A system clipboard's text cannot be taken away, only emptied.
  if (SystemClipboard* clipboard = system()) clipboard->setText("");
}

std::shared_ptr<const Image> Pasteboard::image() const {
  std::lock_guard<std::mutex> hold(lock_);
  return image_;
}

void Pasteboard::clearContents() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    image_.reset();
    if (!system()) text_.reset();
  }
  // A system clipboard's text cannot be taken away, only emptied.
  if (SystemClipboard* clipboard = system()) clipboard->setText("");
}

}  // namespace host::ui
