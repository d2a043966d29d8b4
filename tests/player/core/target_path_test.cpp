// Target texts of clips over a small tree of fake nodes.
#include <gtest/gtest.h>

#include <string>

#include "player/core/player/target_path.h"

namespace coreplayer {
namespace {

struct PathNode {
  const char* name = nullptr;  // null: not a string
  PathNode* up = nullptr;
  int32_t depth = 0;
  int32_t kindValue = 6;
  bool hasCharacter = true;
  uint32_t flags = 0;
  PathNode* parent() const { return up; }
  const void* character() const { return hasCharacter ? this : nullptr; }
  int32_t kind() const { return kindValue; }
};

std::string path(PathNode* n, PathNode* window, char separator, bool fresh = false) {
  return buildTargetPath(n, static_cast<PathNode*>(nullptr), window, separator, fresh, 0x80u,
                         [](const PathNode* p, std::string* out) {
                           if (!p->name) return false;
                           *out = p->name;
                           return true;
                         });
}

TEST(TargetPath, DotAndSlashForms) {
  PathNode window{"", nullptr, 0, 0, false};
  PathNode level0{"", &window, 0, 0, false};
  PathNode a{"a", &level0};
  PathNode b{"b", &a};
  EXPECT_EQ(path(&b, &window, '.'), "_level0.a.b");
  EXPECT_EQ(path(&b, &window, '/'), "/a/b");
  EXPECT_EQ(path(&level0, &window, '.'), "_level0");
  EXPECT_EQ(path(&level0, &window, '/'), "/");
  PathNode level3{"", &window, 3, 0, false};
  PathNode c{"c", &level3};
  EXPECT_EQ(path(&c, &window, '/'), "_level3/c");
  PathNode global{"", &window, 15999, 0, false};
  EXPECT_EQ(path(&global, &window, '.'), "_global");
  // A name that is not a string; a node with placement flag 7 when asked to stop there.
  PathNode unnamed{nullptr, &a};
  EXPECT_EQ(path(&unnamed, &window, '.'), "_level0.a.?");
  a.flags = 0x80;
  EXPECT_EQ(path(&b, &window, '.', true), "_root.b");
}

}  // namespace
}  // namespace coreplayer
