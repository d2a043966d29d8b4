// A socket's object reads and writes hold off a close: code that runs while readObject reads (an
// externalizable class's readExternal) cannot close the socket (IOError 2002), and once the read returned
// the close goes through. The received bytes come in through the connection's receive path.
#include <string>

#include "natives/net/socket_object.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "tests/natives/net/net_natives_world.h"
#include "vm/core/class_alias.h"

namespace natives_testing {
namespace {

namespace sn = scripts_platform::natives;

class SocketReadObjectTest : public NetNativesWorld {};

TEST_F(SocketReadObjectTest, ACloseWhileReadObjectReadsIsRefused) {
  int32_t closeDuringRead = 0;
  coreplayer::SocketObject* socket = nullptr;
  actions["readExternal"] = [&](coreplayer::EventObject*) {
    closeDuringRead = errorOf([&] { sn::Socket_private_internalClose(socket); });
  };
  as("http://a.example/movie.swf", [&] {
    socket = static_cast<coreplayer::SocketObject*>(
        coreplayer::createSocketObjectInstance(classNamed("vexil.net.Socket")));
    keep[0] = socket;
    sn::Socket_private_internalConnect(socket, core->internStringLatin1("a.example"), 1234);
    ASSERT_NE(socket->connection, nullptr);
    // An object of externalizable inline traits named "x", with an empty body of its own.
    const std::string amf("\x0a\x07\x03x", 4);
    socket->connection->dataArrived(false, reinterpret_cast<const uint8_t*>(amf.data()), amf.size());
    toplevel->classAliases()->registerClassAlias(toplevel, core->internStringLatin1("x"),
                                                 classNamed("nativestest.Externalized"),
                                                 coreplayer::currentCodeContext(core));
    Atom read = korvex::kUndefinedAtom;
    EXPECT_EQ(errorOf([&] { read = sn::Socket_readObject(socket); }), -1) << text(thrown);
    EXPECT_EQ(closeDuringRead, coreplayer::SocketObject::kInvalidSocket);
    EXPECT_TRUE(classNamed("nativestest.Externalized")->isType(read));
    EXPECT_NE(socket->connection, nullptr) << "the refused close left the connection";
    EXPECT_EQ(errorOf([&] { sn::Socket_private_internalClose(socket); }), -1) << text(thrown);
    EXPECT_EQ(socket->connection, nullptr);
  });
  actions.erase("readExternal");
}

}  // namespace
}  // namespace natives_testing
