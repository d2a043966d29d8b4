// The target text of a clip: the dot form from "_root" or a level name ("_level0.a.b") and the slash form
// from "/" ("/a/b"). Written over any node type with parent(), character(), kind(), `flags` and `depth`,
// so that the walk is the same for display nodes and for the tests' own.
#pragma once

#include <cstdint>
#include <string>

namespace coreplayer {

constexpr int32_t kGlobalLevel = 15999;
constexpr int32_t kMaxTargetPathNodes = 256;
constexpr int32_t kLoadedMovieHostKind = 98;

inline std::string levelNameText(int32_t level) {
  return level == kGlobalLevel ? std::string("_global") : "_level" + std::to_string(level);
}

// `stopRoot` is the current target's root node, `windowRoot` the window's root node; `nameOf(node, out)`
// answers false for a node whose name is not a string. With `fresh` (flags bit 0) a node carrying the
// placement flag 7 also ends the walk.
template <class Node, class NameOf>
std::string buildTargetPath(Node* start, const Node* stopRoot, const Node* windowRoot, char separator,
                            bool fresh, uint32_t placementFlag7, NameOf&& nameOf) {
  Node* chain[kMaxTargetPathNodes];
  int32_t count = 0;
  Node* n = start;
  while (n && n != stopRoot && count < kMaxTargetPathNodes) {
    if (!n->character() || n->kind() == kLoadedMovieHostKind || (fresh && (n->flags & placementFlag7))) break;
    chain[count++] = n;
    n = n->parent();
  }
  std::string out;
  const bool slash = separator == '/';
  if (n && windowRoot && n->parent() == windowRoot && !(slash && n->depth == 0))
    out = levelNameText(n->depth);
  if (!slash && out.empty()) out = "_root";
  for (int32_t i = count - 1; i >= 0; i--) {
    out += separator;
    std::string name;
    out += nameOf(chain[i], &name) ? name : "?";
  }
  if (out.empty()) out = slash ? "/" : "_root";
  return out;
}

}  // namespace coreplayer
