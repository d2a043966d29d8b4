// The serialiser of a script object's network objects: a legacy value that wraps a script object goes out
// behind marker 17 in AMF3 for an owner of encoding 3 and in AMF0 for encoding 0 (also as a property of a
// legacy object), marker 17 reads back into a wrapper of an equal script object, and damaged AMF3 reads as
// undefined and stops the reader.
#include "net/rtmp/bridge/script_owner_amf0.h"

#include <gtest/gtest.h>

#include <vector>

#include "net/rtmp/bridge/avm1_bridge.h"
#include "player/core/legacy/legacy_bridge.h"
#include "tests/natives/support/natives_world.h"

namespace {

using korvex::Atom;
using Bytes = std::vector<uint8_t>;

class ScriptOwnerAmf0Test : public natives_testing::NativesWorld {
 protected:
  coreplayer::LegacyBridge& legacy() { return *player->legacyBridge(); }
  // A script Object {a: 1, b: "x"} and its legacy wrapper.
  coreplayer::ScriptAtom wrappedObject() {
    Atom o = construct(toplevel->objectClass());
    keep[2] = object(o);
    set(o, "a", integer(1));
    set(o, "b", str("x"));
    return coreplayer::AVM1Bridge::toScriptAtom(core, o, nullptr);
  }
  Bytes write(coreplayer::ScriptAtom value, uint32_t encoding) {
    coreplayer::ScriptOwnerAmf0Serializer writer(legacy(), core, encoding, false);
    writer.writeValue(value, true);
    return Bytes(writer.stream.data, writer.stream.data + writer.stream.position);
  }
};

TEST_F(ScriptOwnerAmf0Test, AWrappedScriptObjectTravelsInTheOwnersEncoding) {
  run([&] {
    const coreplayer::ScriptAtom wrapped = wrappedObject();
    const Bytes amf3 = write(wrapped, 3);
    ASSERT_GE(amf3.size(), 2u);
    EXPECT_EQ(amf3[0], 17) << "the switch to AMF3";
    EXPECT_EQ(amf3[1], 0x0A) << "an AMF3 object";

    coreplayer::ScriptOwnerAmf0Serializer reader(legacy(), core, 3, amf3.data(), int32_t(amf3.size()), false);
    coreplayer::ScriptAtom back = coreplayer::kUndefinedValue;
    reader.readValue(&back, true);
    EXPECT_FALSE(reader.stream.overrun);
    EXPECT_EQ(reader.stream.position, int32_t(amf3.size()));
    coreplayer::ScriptObjectWrapper* w = coreplayer::ScriptObjectWrapper::of(coreplayer::atomObject(back));
    ASSERT_NE(w, nullptr) << "a script object comes back wrapped";
    EXPECT_EQ(number(get(w->wrapped()->toAtom(), "a")), 1);
    EXPECT_EQ(text(get(w->wrapped()->toAtom(), "b")), "x");

    const Bytes amf0 = write(wrapped, 0);
    ASSERT_FALSE(amf0.empty());
    EXPECT_EQ(amf0[0], 0x03) << "an AMF0 object";
    coreplayer::LegacyAmf0Serializer plain(legacy(), amf0.data(), int32_t(amf0.size()), false);
    coreplayer::ScriptAtom read = coreplayer::kUndefinedValue;
    plain.readValue(&read, true);
    ASSERT_NE(coreplayer::atomObject(read), nullptr);
    coreplayer::ScriptAtom a = coreplayer::kUndefinedValue;
    legacy().getPropertyByName(coreplayer::atomObject(read), "a", &a, 0, nullptr);
    EXPECT_EQ(coreplayer::atomDouble(a), 1) << "the legacy reader reads it as a plain object";
  });
}

TEST_F(ScriptOwnerAmf0Test, AWrappedPropertyOfALegacyObjectSwitchesForItsValueOnly) {
  run([&] {
    const coreplayer::ScriptAtom wrapped = wrappedObject();
    coreplayer::ScriptObject* outer = legacy().createScriptObject();
    keep[3] = outer;
    outer->setSlot(legacy().cstringToNameAtom("inner", player->contentVersion()), wrapped, 0);
    const Bytes bytes = write(coreplayer::objectAtom(outer), 3);
    const Bytes head = {0x03, 0x00, 0x05, 'i', 'n', 'n', 'e', 'r', 17, 0x0A};
    ASSERT_GE(bytes.size(), head.size());
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + head.size()), head);
    EXPECT_EQ(Bytes(bytes.end() - 3, bytes.end()), (Bytes{0x00, 0x00, 0x09}))
        << "the legacy object ends in AMF0";
  });
}

TEST_F(ScriptOwnerAmf0Test, TypedObjectsAreReadByTheScriptDecoder) {
  // {0x10 "Pt" x: 1} inside a legacy object, then a number after it.
  const Bytes bytes = {0x03, 0x00, 0x01, 'p', 0x10, 0x00, 0x02, 'P',  't',  0x00, 0x01, 'x',  0x00, 0x3F,
                       0xF0, 0,    0,    0,   0,    0,    0,    0x00, 0x00, 0x09, 0x00, 0x00, 0x09};
  run([&] {
    coreplayer::ScriptOwnerAmf0Serializer reader(legacy(), core, 0, bytes.data(), int32_t(bytes.size()),
                                                 false);
    coreplayer::ScriptAtom value = coreplayer::kUndefinedValue;
    reader.readValue(&value, true);
    EXPECT_FALSE(reader.stream.overrun);
    EXPECT_EQ(reader.stream.position, int32_t(bytes.size()));
    ASSERT_NE(coreplayer::atomObject(value), nullptr);
    coreplayer::ScriptAtom p = coreplayer::kUndefinedValue;
    legacy().getPropertyByName(coreplayer::atomObject(value), "p", &p, 0, nullptr);
    coreplayer::ScriptObjectWrapper* w = coreplayer::ScriptObjectWrapper::of(coreplayer::atomObject(p));
    ASSERT_NE(w, nullptr) << "the typed object is a script object (its alias names no class: an Object)";
    EXPECT_EQ(number(get(w->wrapped()->toAtom(), "x")), 1);
  });
}

TEST_F(ScriptOwnerAmf0Test, DamagedAmf3ReadsAsUndefinedAndStops) {
  const Bytes cases[] = {
      {17}, {17, 0x0A}, {17, 0x0A, 0x0B, 0x01, 0x03, 'a'}, {17, 0x06, 0xFF, 0xFF, 0xFF, 0xFF}};
  run([&] {
    for (const Bytes& bytes : cases) {
      coreplayer::ScriptOwnerAmf0Serializer reader(legacy(), core, 3, bytes.data(), int32_t(bytes.size()),
                                                   false);
      coreplayer::ScriptAtom value = coreplayer::intAtom(5);
      reader.readValue(&value, true);
      EXPECT_EQ(value, coreplayer::kUndefinedValue) << bytes.size();
      EXPECT_TRUE(reader.stream.overrun) << bytes.size();
    }
  });
}

}  // namespace
