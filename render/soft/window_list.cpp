// The window list and its iterators.
#include "render/soft/window_list.h"

#include <algorithm>
#include <cstdlib>

namespace coreplayer {

WindowList::~WindowList() {
  while (head_) {
    Node* n = head_;
    head_ = n->next;
    delete n;
  }
}

void WindowList::checkIntegrity() const {
  // A damaged iterator table cannot be walked safely: end the process.
  if (~iteratorCountCheck_ != iterators_.size()) std::abort();
}

void WindowList::stopIterators() {
  checkIntegrity();
  for (Iterator* it : iterators_) it->current = nullptr;
}

void WindowList::add(Window* w) {
  stopIterators();
  head_ = new Node{w, head_};
}

void WindowList::remove(Window* w) {
  stopIterators();
  for (Node** link = &head_; *link; link = &(*link)->next) {
    if ((*link)->window == w) {
      Node* n = *link;
      *link = n->next;
      delete n;
      return;
    }
  }
}

void WindowList::begin(Iterator* it, bool registerIt) {
  *it = {this, head_, false};
  if (registerIt) {
    checkIntegrity();
    iterators_.push_back(it);
    iteratorCountCheck_ = ~static_cast<uint64_t>(iterators_.size());
    it->registered = true;
  }
}

Window* WindowList::next(Iterator* it) {
  if (!it->current) return nullptr;
  Window* w = it->current->window;
  it->current = it->current->next;
  return w;
}

void WindowList::end(Iterator* it) {
  if (!it->registered) return;
  checkIntegrity();
  auto pos = std::find(iterators_.begin(), iterators_.end(), it);
  if (pos != iterators_.end()) iterators_.erase(pos);
  iteratorCountCheck_ = ~static_cast<uint64_t>(iterators_.size());
  it->registered = false;
}

void WindowList::restart(Iterator* it) {
  it->current = head_;
}

}  // namespace coreplayer
