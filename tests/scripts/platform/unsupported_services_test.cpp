// The classes of services this platform does not offer: network information and DNS report themselves
// unsupported (a NetworkInfo cannot be made, every lookup dispatches error 2014 and throws nothing), their
// value classes keep what a script stores, unchecked; the signature validator keeps its settings in its
// property bag and leaves every status "unknown".
#include <string>

#include "tests/scripts/platform/clock_world.h"

namespace scripts_platform::testing {
namespace {

class UnsupportedServicesTest : public ClockWorld {
 protected:
  Atom logClass() { return movieClass("probe.SocketLog")->toAtom(); }
  std::string log() { return text(get(logClass(), "log")); }
  void listen(Atom target, const char* type) { call(logClass(), "listen", {target, str(type)}); }
  Atom make(const char* cls) { return construct(classNamed(cls), {}); }
};

TEST_F(UnsupportedServicesTest, NetworkInformationAndDnsAreUnsupported) {
  asMovie([&] {
    Atom info = classNamed("vexil.net::NetworkInfo")->toAtom();
    EXPECT_EQ(get(info, "isSupported"), korvex::kFalseAtom);
    EXPECT_EQ(get(info, "networkInfo"), korvex::kNullObjectAtom);
    EXPECT_EQ(text(get(info, "permissionStatus")), "Denied");
    EXPECT_EQ(errorOf([&] { make("vexil.net::NetworkInfo"); }), 2012);
    EXPECT_EQ(text(thrown).rfind("ArgumentError", 0), 0u) << text(thrown);

    Atom resolverClass = classNamed("vexil.net.dns::DNSResolver")->toAtom();
    EXPECT_EQ(get(resolverClass, "isSupported"), korvex::kFalseAtom);
    Atom resolver = make("vexil.net.dns::DNSResolver");
    keep[3] = object(resolver);
    listen(resolver, "error");
    EXPECT_EQ(errorOf([&] {
                call(resolver, "lookup", {korvex::kNullObjectAtom, korvex::kNullObjectAtom});
              }),
              -1);
    // The core's message for 2014 (its number alone without a debugger attached).
    EXPECT_EQ(log(), "[ErrorEvent type=\"error\" bubbles=false cancelable=false eventPhase=2 text=\"" +
                         text(core->getErrorMessage(2014)->toAtom()) + "\" errorID=2014];");
  });
}

TEST_F(UnsupportedServicesTest, ValueClassesStoreWhatTheyAreGiven) {
  asMovie([&] {
    Atom nic = make("vexil.net::NetworkInterface");
    keep[3] = object(nic);
    EXPECT_EQ(number(get(nic, "mtu")), -1);
    EXPECT_EQ(get(nic, "active"), korvex::kFalseAtom);
    EXPECT_EQ(get(nic, "addresses"), korvex::kNullObjectAtom);
    EXPECT_EQ(text(get(nic, "name")), "");
    set(nic, "parent", nic);
    EXPECT_EQ(get(nic, "parent"), nic);

    Atom address = make("vexil.net::InterfaceAddress");
    keep[4] = object(address);
    EXPECT_EQ(text(get(address, "ipVersion")), "IPv4");
    EXPECT_EQ(number(get(address, "prefixLength")), -1);
    set(address, "ipVersion", str("any text"));
    EXPECT_EQ(text(get(address, "ipVersion")), "any text");

    Atom srv = make("vexil.net.dns::SRVRecord");
    keep[5] = object(srv);
    EXPECT_EQ(number(get(srv, "port")), 0);
    EXPECT_EQ(number(get(srv, "ttl")), 0) << "the base record's fields";
    set(srv, "port", integer(70000));
    set(srv, "name", str("_sip._tcp"));
    EXPECT_EQ(number(get(srv, "port")), 70000);
    EXPECT_EQ(text(get(srv, "name")), "_sip._tcp");
    Atom mx = make("vexil.net.dns::MXRecord");
    set(mx, "preference", integer(-3));
    EXPECT_EQ(number(get(mx, "preference")), -3);
  });
}

TEST_F(UnsupportedServicesTest, TheSignatureValidatorKeepsItsSettingsAndValidatesNothing) {
  asMovie([&] {
    Atom validatorClass = classNamed("vexil.security::XMLSignatureValidator")->toAtom();
    EXPECT_EQ(get(validatorClass, "isSupported"), korvex::kFalseAtom);
    Atom v = make("vexil.security::XMLSignatureValidator");
    keep[3] = object(v);
    EXPECT_EQ(get(v, "useSystemTrustStore"), korvex::kFalseAtom);
    EXPECT_TRUE(korvex::isNullOrUndefined(get(v, "revocationCheckSetting")));
    EXPECT_TRUE(korvex::isNullOrUndefined(get(v, "referencesValidationSetting")));
    EXPECT_EQ(get(v, "uriDereferencer"), korvex::kNullObjectAtom);
    set(v, "revocationCheckSetting", str("no such setting"));
    set(v, "referencesValidationSetting", str("never"));
    set(v, "useSystemTrustStore", korvex::kTrueAtom);
    EXPECT_EQ(text(get(v, "revocationCheckSetting")), "no such setting");
    EXPECT_EQ(text(get(v, "referencesValidationSetting")), "never");
    EXPECT_EQ(get(v, "useSystemTrustStore"), korvex::kTrueAtom);
    call(v, "verify", {korvex::kNullObjectAtom});
    for (const char* status : {"validityStatus", "identityStatus", "digestStatus", "referencesStatus"})
      EXPECT_EQ(text(get(v, status)), "unknown") << status;
    EXPECT_TRUE(korvex::isNullOrUndefined(get(v, "signerCN")));
    EXPECT_EQ(get(v, "signerTrustSettings"), korvex::kNullObjectAtom);
    // A value of another type stored in the bag behind the setter's back is refused on reading.
    object(v)->coerceAndSetSlot(
        ids::kSlot_XMLSignatureValidator_private_stubProperties,
        object(v)->getSlotAtom(ids::kSlot_XMLSignatureValidator_private_stubProperties));
    set(object(v)->getSlotAtom(ids::kSlot_XMLSignatureValidator_private_stubProperties), "uriDereferencer",
        str("text"));
    EXPECT_EQ(errorOf([&] { get(v, "uriDereferencer"); }), 1034);
  });
}

}  // namespace
}  // namespace scripts_platform::testing
