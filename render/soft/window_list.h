// The core player's list of windows: newest first, with registered iterators. Adding or removing a window
// stops every registered iterator, so a loop in progress ends instead of visiting a changed list.
#pragma once

#include <cstdint>
#include <vector>

namespace coreplayer {

class Window;

class WindowList {
 public:
  struct Node {
    Window* window;
    Node* next;
  };
  struct Iterator {
    WindowList* list = nullptr;
    Node* current = nullptr;
    bool registered = false;
  };

  WindowList() = default;
  ~WindowList();
  WindowList(const WindowList&) = delete;
  WindowList& operator=(const WindowList&) = delete;

  void add(Window* w);
  void remove(Window* w);
  // The iterator must stay at a fixed address while registered (end() unregisters it).
  void begin(Iterator* it, bool registerIt);
  Window* next(Iterator* it);
  void end(Iterator* it);
  void restart(Iterator* it);

 private:
  void stopIterators();
  void checkIntegrity() const;

  Node* head_ = nullptr;
  std::vector<Iterator*> iterators_;
  // The iterator count kept inverted beside the table: a mismatch means the table was overwritten.
  uint64_t iteratorCountCheck_ = ~uint64_t{0};
};

}  // namespace coreplayer
