// The shared-object file image: golden bytes of a local object, the empty image, the AMF3 body's string
// references over the whole body, the versions and names a reader accepts, the end marker of an AMF0 body,
// tag 3 only for long paths, and every cut and every flipped byte of a valid image.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tests/storage/shared_object_world.h"

namespace coreplayer::storage::testing {
namespace {

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes ascii(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

class SharedObjectFileTest : public SharedObjectWorld {
 protected:
  // A record outside the list, for images alone.
  SharedObjectCoreAS3& record(TestOwner& o, const std::string& name) {
    cores.push_back(std::make_unique<SharedObjectCoreAS3>(*list, o));
    auto& core = static_cast<SharedObjectCoreAS3&>(*cores.back());
    core.name = name;
    core.flags = kSharedPersistentHere | kSharedLocal;
    return core;
  }
  // The data object's own properties as name=value text, in enumeration order.
  std::string properties(TestOwner& o) {
    std::string out;
    korvex::ScriptObject* d = o.data();
    for (int32_t i = d->nextNameIndex(0); i; i = d->nextNameIndex(i)) {
      out += scripts_core::testing::AmfWorld::text(d->nextName(i)) + "=" +
             scripts_core::testing::AmfWorld::text(d->nextValue(i)) + ";";
    }
    return out;
  }
};

TEST_F(SharedObjectFileTest, GoldenImageOfALocalObject) {
  TestOwner& o = owner(3, 0);
  set(data(o), "a", integer(1));
  SharedObjectCoreAS3& core = record(o, "levelData");
  bool empty = true;
  Bytes bytes = image(core, &empty);
  EXPECT_FALSE(empty);
  Bytes expected = cat({{0x00, 0xBF, 0, 0, 0, 38},
                        ascii("TCSO"),
                        {0x00, 0x04, 0, 0, 0, 0, 0x00, 0x09},
                        ascii("levelData"),
                        {0, 0, 0, 0, 0x00, 0x01, 'a', 0x00, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0x00}});
  EXPECT_EQ(bytes, expected);

  // An empty object of the newer world: 22 + N bytes, reported empty.
  TestOwner& none = owner(4, 3);
  SharedObjectCoreAS3& blank = record(none, "levelData");
  Bytes b = image(blank, &empty);
  EXPECT_TRUE(empty);
  EXPECT_EQ(b.size(), 22u + 9u);
  EXPECT_EQ(Bytes(b.end() - 4, b.end()), (Bytes{0, 0, 0, 3}));
}

TEST_F(SharedObjectFileTest, Amf3BodySharesStringReferencesAcrossProperties) {
  TestOwner& o = owner(3, 3);
  set(data(o), "p", str("p"));
  set(data(o), "q", str("p"));
  SharedObjectCoreAS3& core = record(o, "so");
  Bytes bytes = image(core);
  // After the header (18 + 2) and the encoding word, the members in the object's own order (which follows
  // where its names lie in memory). "p" first: "p" as name (03 'p'), the value "p" as a reference to string
  // 0 (06 00), state 0; then "q" (03 'q') and again the reference (06 00), state 0. "q" first: "q" (03 'q'),
  // the value "p" new (06 03 'p'), state 0; then "p" as a reference to string 1 (02) and its value by the
  // same reference (06 02), state 0.
  Bytes body(bytes.begin() + 24, bytes.end());
  if (properties(o) == "p=p;q=p;")
    EXPECT_EQ(body, (Bytes{0x03, 'p', 0x06, 0x00, 0x00, 0x03, 'q', 0x06, 0x00, 0x00}));
  else
    EXPECT_EQ(body, (Bytes{0x03, 'q', 0x06, 0x03, 'p', 0x00, 0x02, 0x06, 0x02, 0x00}));
  EXPECT_EQ(Bytes(bytes.begin() + 20, bytes.begin() + 24), (Bytes{0, 0, 0, 3}));

  // It reads back into an object whose own encoding is 0; the next image uses 0 again.
  TestOwner& back = owner(4, 0);
  SharedObjectCoreAS3& target = record(back, "so");
  ASSERT_EQ(parseSharedObjectImage(target, bytes.data(), int32_t(bytes.size())), ImageParse::kApplied);
  std::string read = properties(back);
  EXPECT_TRUE(read == "p=p;q=p;" || read == "q=p;p=p;") << read;
  Bytes again = image(target);
  EXPECT_EQ(Bytes(again.begin() + 20, again.begin() + 24), (Bytes{0, 0, 0, 0}));
}

TEST_F(SharedObjectFileTest, VersionsNamesAndTheEndMarker) {
  TestOwner& o = owner(3, 0);
  SharedObjectCoreAS3& core = record(o, "levelData");
  const Bytes amf0One = {0x00, 0x01, 'a', 0x00, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0x00};
  auto file = [&](uint16_t version, const std::string& name, const Bytes& body) {
    Bytes head = cat({ascii("TCSO"), {uint8_t(version >> 8), uint8_t(version)}});
    if (version >= 4) head = cat({head, {0, 0, 0, 7}});
    Bytes inner =
        cat({head, {uint8_t(name.size() >> 8), uint8_t(name.size())}, ascii(name), {0, 0, 0, 0}, body});
    uint32_t n = uint32_t(inner.size());
    return cat({{0x00, 0xBF, uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)}, inner});
  };
  const struct Case {
    const char* what;
    Bytes bytes;
    ImageParse result;
    const char* properties;
  } cases[] = {
      {"version 4", file(4, "levelData", amf0One), ImageParse::kApplied, "a=1;"},
      {"version 3 has no header word", file(3, "levelData", amf0One), ImageParse::kApplied, "a=1;"},
      {"version 2", file(2, "levelData", amf0One), ImageParse::kApplied, "a=1;"},
      {"version 5 is refused", file(5, "levelData", amf0One), ImageParse::kRefused, ""},
      {"the name ignores ASCII case", file(4, "LEVELDATA", amf0One), ImageParse::kApplied, "a=1;"},
      {"another name contributes nothing", file(4, "other", amf0One), ImageParse::kOtherName, ""},
      {"an empty name and marker 9 end the body",
       file(4, "levelData", cat({amf0One, {0x00, 0x00, 0x09}, amf0One})), ImageParse::kApplied, "a=1;"},
      {"too short", {0x00, 0xBF, 0, 0}, ImageParse::kRefused, ""},
  };
  for (const Case& c : cases) {
    o.resetData();
    ImageParse r = parseSharedObjectImage(core, c.bytes.data(), int32_t(c.bytes.size()));
    EXPECT_EQ(int(r), int(c.result)) << c.what;
    EXPECT_EQ(properties(o), c.properties) << c.what;
  }
  Bytes v4 = file(4, "levelData", {});
  parseSharedObjectImage(core, v4.data(), int32_t(v4.size()));
  EXPECT_EQ(core.headerWord, 7u) << "the header word of version 4 is kept";
}

TEST_F(SharedObjectFileTest, TagThreeOnlyForHashedPaths) {
  TestOwner& o = owner(3, 0);
  set(data(o), "a", integer(1));
  SharedObjectCoreAS3& core = localObject(o, "short");
  Bytes plain = image(core);
  uint32_t length = uint32_t(plain[2]) << 24 | uint32_t(plain[3]) << 16 | uint32_t(plain[4]) << 8 | plain[5];
  EXPECT_EQ(plain.size(), length + 6) << "no tag 3";

  const std::string url = "http://example.test/" + std::string(300, 'd') + "/game.swf";
  TestOwner& l = owner(4, 0);
  set(data(l), "a", integer(1));
  SharedObjectCoreAS3& longCore = localObject(l, "long", url);
  ASSERT_FALSE(longCore.storageKey.empty());
  Bytes hashed = image(longCore);
  std::string key;
  ASSERT_TRUE(readSharedObjectStorageKey(hashed.data(), int32_t(hashed.size()), &key));
  EXPECT_EQ(key, longCore.storageKey);
  EXPECT_EQ(key, "/example.test/" + std::string(300, 'd') + "/game.swf/long.sol");
}

// Every cut of a valid image and every single flipped byte: refused whole, or a prefix of the properties.
// Records follow one another, so a flip behind the end of a record leaves it and the records before it as
// written.
TEST_F(SharedObjectFileTest, DamagedImagesYieldAPrefixOrNothing) {
  for (uint32_t encoding : {0u, 3u}) {
    const std::vector<std::string> names = {"first", "second", "third"};
    TestOwner& o = owner(3, encoding);
    SharedObjectCoreAS3& source = record(o, "so");
    o.resetData();
    set(data(o), "first", integer(1));
    set(data(o), "second", str("two"));
    Atom nested = newObject(5);
    set(nested, "x", num(2.5));
    set(data(o), "third", nested);
    const Bytes good = image(source);
    // The end of each property's record. The records come in the enumeration order of the properties (the
    // hash table's, not the order they were set in); a record ends where the next one's name length begins,
    // the last one at the end of the image.
    std::vector<size_t> starts;
    for (const std::string& n : names) {
      auto at = std::search(good.begin(), good.end(), n.begin(), n.end());
      ASSERT_NE(at, good.end()) << n;
      starts.push_back(size_t(at - good.begin()) - (encoding == 0 ? 2 : 1));
    }
    std::vector<size_t> ends(names.size(), good.size());
    for (size_t k = 0; k < names.size(); ++k) {
      for (size_t next : starts) {
        if (next > starts[k]) ends[k] = std::min(ends[k], next);
      }
    }
    const std::string complete = properties(o);

    TestOwner& t = owner(4, encoding);
    SharedObjectCoreAS3& target = record(t, "so");
    // The properties read, and whether those of the records that end at or before `intact` are as written.
    auto parse = [&](const Bytes& bytes, size_t intact) {
      t.resetData();
      parseSharedObjectImage(target, bytes.data(), int32_t(bytes.size()));
      // Enumeration follows the hash table, not the order of the records: names are looked up.
      std::set<std::string> read;
      korvex::ScriptObject* d = t.data();
      for (int32_t i = d->nextNameIndex(0); i; i = d->nextNameIndex(i)) {
        read.insert(scripts_core::testing::AmfWorld::text(d->nextName(i)));
      }
      bool ok = read.size() <= names.size();
      for (size_t k = 0; k < names.size(); ++k) {
        if (ends[k] <= intact) ok = ok && read.count(names[k]) == 1;
      }
      if (ends[0] <= intact) ok = ok && number(get(data(t), "first")) == 1;
      if (ends[1] <= intact) ok = ok && text(get(data(t), "second")) == "two";
      return ok;
    };
    for (size_t cut = 0; cut < good.size(); ++cut) {
      Bytes b(good.begin(), good.begin() + cut);
      // A cut image declares more than it holds: refused whole.
      t.resetData();
      EXPECT_EQ(int(parseSharedObjectImage(target, b.data(), int32_t(b.size()))), int(ImageParse::kRefused))
          << "encoding " << encoding << " cut at " << cut;
    }
    for (size_t at = 0; at < good.size(); ++at) {
      for (uint8_t flip : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xFF)}) {
        Bytes b = good;
        b[at] ^= flip;
        // A flip in the tag length (offsets 2 to 5) may end the body early anywhere.
        size_t intact = at >= 2 && at < 6 ? 0 : at;
        EXPECT_TRUE(parse(b, intact)) << "encoding " << encoding << " flip " << int(flip) << " at " << at;
      }
    }
    EXPECT_TRUE(parse(good, good.size()));
    EXPECT_EQ(properties(t), complete);
  }
}

}  // namespace
}  // namespace coreplayer::storage::testing
