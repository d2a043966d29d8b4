// The pasteboards of the process: the general one, which every clipboard of the process shares, and named
// ones made with a unique name for a clipboard of its own. They hold plain text or an image, one item at a
// time (putting one replaces the other). Named pasteboards live in the process; the general one's text is
// the system's clipboard while a window is open (the window driver installs it: SDL's clipboard), else it
// too lives in the process, so a headless run reaches no other program. An image always stays in the
// process (the system's clipboard is given no text for it). A named pasteboard stays until it is removed by
// its name; whoever holds one keeps using it after that.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/host/ui/image.h"

namespace host::ui {

// The system's clipboard behind the general pasteboard. Called on the thread that installed it.
class SystemClipboard {
 public:
  virtual ~SystemClipboard() = default;
  // The text; none when the clipboard holds no text.
  virtual std::optional<std::string> text() = 0;
  virtual void setText(const std::string& text) = 0;
};

class Pasteboard {
 public:
  // The general pasteboard's text goes to and comes from `clipboard` (null: the process's own store).
  static void setSystemClipboard(SystemClipboard* clipboard);

  // The general pasteboard (never removed).
  static std::shared_ptr<Pasteboard> general();
  // A new pasteboard under a name no other has had in this process.
  static std::shared_ptr<Pasteboard> withUniqueName();
  // The named pasteboard, or null; the general one's name finds it too.
  static std::shared_ptr<Pasteboard> named(const std::string& name);
  // Forgets the named pasteboard (the general one stays).
  static void remove(const std::string& name);

  const std::string& name() const { return name_; }
  bool hasString() const;
  // The text; none while the pasteboard holds no text.
  std::optional<std::string> string() const;
  void setString(const std::string& text);
  // The image in place of what it held (its text is gone); null when it holds none.
  void setImage(std::shared_ptr<const Image> image);
  std::shared_ptr<const Image> image() const;
  // Holds nothing any more.
  void clearContents();

  explicit Pasteboard(std::string name, bool general = false) : name_(std::move(name)), general_(general) {}

 private:
  SystemClipboard* system() const;

  const std::string name_;
  const bool general_;
  mutable std::mutex lock_;
  std::optional<std::string> text_;
  std::shared_ptr<const Image> image_;
};

}  // namespace host::ui
