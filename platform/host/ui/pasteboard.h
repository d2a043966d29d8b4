// The pasteboards of the process: the general one, which every clipboard of the process shares, and named
// ones made with a unique name for a clipboard of its own. They hold plain text only (no other kind is
// carried on this platform) and live in the process: nothing reaches another program. A named pasteboard
// stays until it is removed by its name; whoever holds one keeps using it after that.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace host::ui {

class Pasteboard {
 public:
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
  // Holds nothing any more.
  void clearContents();

  explicit Pasteboard(std::string name) : name_(std::move(name)) {}

 private:
  const std::string name_;
  mutable std::mutex lock_;
  std::optional<std::string> text_;
};

}  // namespace host::ui
