#include "render/soft/text_focus_snapshot.h"

#include <cstring>

#include "player/movie/node/node_neighbours.h"
#include "player/movie/node/sobject.h"
#include "render/soft/window.h"

namespace coreplayer {

namespace {

char asciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

}  // namespace

bool TextFocusSnapshot::matches(int32_t fieldDepth, const char* name) const {
  if (!variableName || !name || fieldDepth != depth) return false;
  const std::string& saved = *variableName;
  if (std::strlen(name) != saved.size()) return false;
  for (size_t i = 0; i < saved.size(); i++)
    if (asciiLower(saved[i]) != asciiLower(name[i])) return false;
  return true;
}

void Window::saveTextFocus(TextFocusSnapshot* snapshot) {
  SObject* node = host_ ? host_->focusedTextNode() : nullptr;
  NodeTextField* field = node ? node->editText() : nullptr;
  const char* name = field ? field->variableName() : nullptr;
  if (!name) {
    clearTextFocus(snapshot);
    return;
  }
  snapshot->variableName = name;
  snapshot->depth = node->depth;
  int64_t start = 0, end = 0;
  field->selection(&start, &end);
  snapshot->selectionStart = int32_t(start);
  snapshot->selectionEnd = int32_t(end);
  snapshot->horizontalScroll = field->horizontalScroll();
  snapshot->verticalScroll = field->verticalScroll();
  snapshot->state = field->stateByte();
}

void Window::clearTextFocus(TextFocusSnapshot* snapshot) {
  *snapshot = TextFocusSnapshot{};
}

}  // namespace coreplayer
