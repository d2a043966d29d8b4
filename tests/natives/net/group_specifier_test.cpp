// GroupSpecifier through its compiled members and its real natives, called as a movie's code: the
// specification string of each setting (goldens), the base-128 lengths, the IPv4 and IPv6 multicast
// addresses with their ports and sources, the password options with their salted digests, and makeUnique's
// random name option.
#include <gtest/gtest.h>

#include <string>

#include "platform/host/digest.h"
#include "player/movie/timeline/script_player.h"
#include "tests/natives/net/net_natives_world.h"

namespace natives_testing {
namespace {

constexpr int32_t kNoError = -1;
const char kAbcDigest[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

class GroupSpecifierTest : public NetNativesWorld {
 protected:
  // Work run as the code of a movie of that file version.
  template <class Work>
  void asVersion(uint32_t version, Work&& work) {
    run([&] { movie->swfVersion = version; });
    as("http://example.test/m.swf", work);
  }
  korvex::ClassClosure* specifierClass() { return classNamed("vexil.net.GroupSpecifier"); }
  Atom make(const char* name, size_t slot = 22) {
    Atom s = construct(specifierClass(), {str(name)});
    keep[slot] = object(s);
    return s;
  }
  std::string without(Atom s) { return text(call(s, "groupspecWithoutAuthorizations")); }
  // The IPv4 or IPv6 encoder's text, or "error <id> <class>" of what it throws.
  std::string encoded(Atom address, Atom port, Atom source = korvex::kNullObjectAtom) {
    Atom result = 0;
    int32_t error = errorOf([&] {
      result = call(specifierClass()->toAtom(), "encodeIPMulticastAddressSpec", {address, port, source});
    });
    if (error == kNoError) return text(result);
    return "error " + text(call(thrown, "toString"));
  }
};

TEST_F(GroupSpecifierTest, TheStringJoinsItsOptionsInTheFixedOrder) {
  asVersion(18, [&] {
    Atom s = make("test");
    EXPECT_EQ(without(s), "G:027f02050e7465737400");
    EXPECT_EQ(text(call(s, "toString")), "G:027f02050e7465737400") << "no password: no authorizations";
    set(s, "routingEnabled", korvex::kTrueAtom);
    set(s, "postingEnabled", korvex::kTrueAtom);
    EXPECT_EQ(without(s), "G:027f0201000103050e7465737400");
    EXPECT_TRUE(korvex::AvmCore::toBoolean(get(s, "postingEnabled")));
    EXPECT_FALSE(korvex::AvmCore::toBoolean(get(s, "multicastEnabled")));
    set(s, "postingEnabled", korvex::kFalseAtom);
    set(s, "serverChannelEnabled", korvex::kTrueAtom);
    set(s, "peerToPeerDisabled", korvex::kTrueAtom);
    set(s, "ipMulticastMemberUpdatesEnabled", korvex::kTrueAtom);
    set(s, "multicastEnabled", korvex::kTrueAtom);
    set(s, "objectReplicationEnabled", korvex::kTrueAtom);
    EXPECT_EQ(without(s), "G:027f02010001010102010c010d050e74657374011b00");

    for (int32_t v : {0, -5}) {
      set(s, "minGroupspecVersion", integer(v));
      EXPECT_EQ(number(get(s, "minGroupspecVersion")), 1) << v;
    }
    EXPECT_EQ(without(s).rfind("G:0100", 0), 0u) << "version 1 has no version option";
    set(s, "minGroupspecVersion", integer(300));
    EXPECT_EQ(without(s).rfind("G:037f822c01", 0), 0u) << without(s);
    EXPECT_EQ(number(get(specifierClass()->toAtom(), "maxSupportedGroupspecVersion")), 2);

    call(s, "addBootstrapPeer", {str("abcd")});
    call(s, "addIPMulticastAddress", {str("224.0.0.255:30000")});
    std::string extras = without(s);
    EXPECT_EQ(extras.substr(extras.size() - 26), "00070ae00000ff7530030babcd") << "addresses, then peers";
  });
  asVersion(17, [&] { EXPECT_EQ(without(make("test")), "G:050e7465737400"); });
  asVersion(18, [&] {
    EXPECT_EQ(errorOf([&] { make(""); }), 0);
    EXPECT_EQ(text(call(thrown, "toString")), "ArgumentError: Name can not be empty");
    EXPECT_EQ(errorOf([&] { construct(specifierClass(), {korvex::kNullObjectAtom}); }), 0);
  });
}

TEST_F(GroupSpecifierTest, LengthsAndTypesAreBigEndianBaseOneTwentyEight) {
  asVersion(18, [&] {
    // A 199-character name: a 200-byte option body (type 14 and the name) has the length 8148.
    std::string name(199, 'n');
    std::string spec = without(make(name.c_str()));
    EXPECT_EQ(spec.substr(8, 6), "81480e") << spec.substr(0, 20);
    EXPECT_EQ(text(call(specifierClass()->toAtom(), "encodeBootstrapPeerIDSpec", {str("0102")})), "030b0102");
    EXPECT_EQ(text(call(specifierClass()->toAtom(), "encodePublishAuthorization", {str("pw")})), "03157077");
    EXPECT_EQ(text(call(specifierClass()->toAtom(), "encodePostingAuthorization", {str("pw")})), "03177077");
  });
}

TEST_F(GroupSpecifierTest, MulticastAddressesEncodeAddressAndPort) {
  asVersion(18, [&] {
    struct Case {
      const char* address;
      Atom port;
      const char* source;
      std::string want;
    } cases[] = {
        {"224.0.0.255:30000", korvex::kNullObjectAtom, nullptr, "070ae00000ff7530"},
        {"224.0.0.255", integer(30000), nullptr, "070ae00000ff7530"},
        {"[224.0.0.255]:30000", korvex::kNullObjectAtom, nullptr, "070ae00000ff7530"},
        {" at 224.0.0.255:30000 ", korvex::kUndefinedAtom, nullptr, "070ae00000ff7530"},
        {"224.0.0.255:30000", korvex::kNullObjectAtom, "10.0.0.1", "0b0ae00000ff75300a000001"},
        {"[ff0e::1]:8000", korvex::kNullObjectAtom, nullptr, "130aff0e" + std::string(24, '0') + "00011f40"},
        {"ff0e::1", integer(8000), nullptr, "130aff0e" + std::string(24, '0') + "00011f40"},
        {"ff0e::1", str("8000"), "ff0e::2",
         "230aff0e" + std::string(24, '0') + "00011f40ff0e" + std::string(24, '0') + "0002"},
        {"::ffff:1.2.3.4", integer(1), nullptr, "130a" + std::string(20, '0') + "ffff010203040001"},
        {"ff0e::1", korvex::kNullObjectAtom, nullptr, "error ArgumentError: Invalid address"},
        {"ff0e::1::2", integer(80), nullptr, "error ArgumentError: Invalid address"},
        {"ff0e::10000", integer(80), nullptr, "error ArgumentError: Invalid address"},
        {"224.0.0.256:80", korvex::kNullObjectAtom, nullptr, "error RangeError"},
        {"224.0.0.1:65536", korvex::kNullObjectAtom, nullptr, "error RangeError"},
        {"224.0.0.1:80", korvex::kNullObjectAtom, "ff0e::2", "error ArgumentError: Invalid address"},
        {"nothing here", integer(80), nullptr, "error ArgumentError: Invalid address"},
    };
    for (const Case& c : cases) {
      Atom source = c.source ? str(c.source) : korvex::kNullObjectAtom;
      EXPECT_EQ(encoded(str(c.address), c.port, source), c.want) << c.address;
    }
  });
}

TEST_F(GroupSpecifierTest, PasswordsGiveTheirOptionAndTheSaltedDigest) {
  asVersion(18, [&] {
    Atom s = make("g");
    call(s, "setPublishPassword", {str("abc")});
    std::string spec = without(s);
    EXPECT_EQ(spec, std::string("G:027f02") + "2105" + kAbcDigest + "020e6700");
    EXPECT_EQ(text(call(s, "authorizations")), "0415616263") << "the password itself, in hex";
    EXPECT_EQ(text(call(s, "toString")), spec + "0415616263");

    call(s, "setPostingPassword", {str("abc"), str("s")});
    std::string salted = host::hexDigest(host::sha256("sabc", 4));
    EXPECT_NE(without(s).find("2207"
                              "73" +
                              salted),
              std::string::npos)
        << "the salt's hex, then the digest";
    EXPECT_EQ(text(call(s, "authorizations")), "04156162630417616263");

    call(s, "setPublishPassword", {korvex::kNullObjectAtom});
    EXPECT_EQ(text(call(s, "authorizations")), "0417616263") << "the posting password stays";
    EXPECT_EQ(without(s).find("2105"), std::string::npos);
    call(s, "setPostingPassword", {str("")});
    EXPECT_EQ(text(call(s, "authorizations")), "");
    EXPECT_EQ(without(s), "G:027f02020e6700");
  });
}

TEST_F(GroupSpecifierTest, MakeUniqueAddsARandomNameOption) {
  asVersion(18, [&] {
    Atom s = make("g");
    call(s, "makeUnique");
    std::string first = without(s);
    call(s, "makeUnique");
    std::string second = without(s);
    const std::string head = "G:027f02020e67210e";
    ASSERT_EQ(first.size(), head.size() + 64 + 2) << first;
    EXPECT_EQ(first.rfind(head, 0), 0u) << first;
    EXPECT_EQ(second.rfind(head, 0), 0u) << second;
    EXPECT_EQ(first.substr(head.size(), 64).find_first_not_of("0123456789abcdef"), std::string::npos)
        << first;
    EXPECT_EQ(first.substr(first.size() - 2), "00");
    EXPECT_NE(first, second) << "each call draws new bytes";
  });
}

}  // namespace
}  // namespace natives_testing
