// The socket end-to-end tests' document class. With four invoke arguments (the ports of the test's echo,
// XML, TLS and datagram peers on 127.0.0.1) it runs its sockets one after another, tracing each event and
// each value it reads back: a Socket writes typed values to the echo peer and reads them back; an XMLSocket
// sends one message and hears the peer's two; a SecureSocket traces its certificate status and the echo of
// its bytes; a ServerSocket bound to a port of the system's choice traces that port and the bytes of the
// test's connection; a DatagramSocket sends to the datagram peer and traces its answer. With one or two
// arguments (a port, and a timeout in ms in place of the default) a Socket connects there and traces the
// event it gets and whether its timeout had passed.
package sockettest {
    import vexil.display.Sprite;
    import vexil.desktop.NativeApplication;
    import vexil.events.DataEvent;
    import vexil.events.DatagramSocketDataEvent;
    import vexil.events.Event;
    import vexil.events.InvokeEvent;
    import vexil.events.ServerSocketConnectEvent;
    import vexil.net.DatagramSocket;
    import vexil.net.SecureSocket;
    import vexil.net.ServerSocket;
    import vexil.net.Socket;
    import vexil.net.XMLSocket;
    import vexil.utils.ByteArray;

    public dynamic class SocketMovie extends Sprite {
        public function SocketMovie() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlex vexil.desktop::NativeApplication
            getproperty nativeApplication
            pushstring "invoke"
            getlocal0
            getproperty onInvoke
            callpropvoid addEventListener, 2
            returnvoid
        }
        // The i-th invoke argument.
        public function arg(i:int):String {
            getlocal0
            pushscope
            getlocal0
            getproperty args
            getlocal1
            getproperty {""}::[]
            returnvalue
        }
        public function say(text:String):void {
            getlocal0
            pushscope
            findpropstrict trace
            getlocal1
            callpropvoid trace, 1
            returnvoid
        }
        // Traces the event's type after the label, and listens with the same method for the given types.
        public function listen(target:*, types:Array, handler:Function):void {
            getlocal0
            pushscope
            pushbyte 0
            setlocal 4
        Lnext:
            label
            getlocal 4
            getlocal2
            getproperty length
            ifge Ldone
            getlocal1
            getlocal2
            getlocal 4
            getproperty {""}::[]
            getlocal3
            callpropvoid addEventListener, 2
            getlocal 4
            increment_i
            setlocal 4
            jump Lnext
        Ldone:
            returnvoid
        }
        public function onInvoke(event:InvokeEvent):void {
            getlocal0
            pushscope
            getlocal0
            getlocal1
            getproperty arguments
            setproperty args
            getlocal0
            getproperty args
            getproperty length
            pushbyte 2
            ifgt Lall
            getlocal0
            getlex vexil.net::Socket
            construct 0
            setproperty attempt
            getlocal0
            getlocal0
            getproperty attempt
            pushstring "connect"
            pushstring "ioError"
            pushstring "securityError"
            newarray 3
            getlocal0
            getproperty onAttempt
            callpropvoid listen, 3
            getlocal0
            getproperty args
            getproperty length
            pushbyte 2
            ifne Lconnect
            getlocal0
            getproperty attempt
            getlocal0
            pushbyte 1
            callproperty arg, 1
            convert_i
            setproperty timeout
        Lconnect:
            getlocal0
            getlocal0
            getproperty attempt
            getproperty timeout
            setproperty limit
            getlocal0
            findpropstrict vexil.utils::getTimer
            callproperty vexil.utils::getTimer, 0
            setproperty started
            getlocal0
            pushstring "attempt connect"
            callpropvoid say, 1
            getlocal0
            getproperty attempt
            pushstring "127.0.0.1"
            getlocal0
            pushbyte 0
            callproperty arg, 1
            callpropvoid connect, 2
            returnvoid
        Lall:
            getlocal0
            getlex vexil.net::Socket
            construct 0
            setproperty plain
            getlocal0
            getlocal0
            getproperty plain
            pushstring "connect"
            pushstring "socketData"
            pushstring "close"
            pushstring "ioError"
            pushstring "securityError"
            newarray 5
            getlocal0
            getproperty onPlain
            callpropvoid listen, 3
            getlocal0
            getproperty plain
            pushstring "127.0.0.1"
            getlocal0
            pushbyte 0
            callproperty arg, 1
            callpropvoid connect, 2
            returnvoid
        }
        public function onAttempt(event:Event):void {
            getlocal0
            pushscope
            getlocal0
            pushstring "attempt "
            getlocal1
            getproperty type
            add
            pushstring " after the timeout "
            add
            findpropstrict vexil.utils::getTimer
            callproperty vexil.utils::getTimer, 0
            getlocal0
            getproperty started
            subtract
            getlocal0
            getproperty limit
            greaterequals
            add
            callpropvoid say, 1
            returnvoid
        }
        // The echo: an int, a UTF text, a double and a Boolean (17 bytes), read back once all have come.
        public function onPlain(event:Event):void {
            getlocal0
            pushscope
            getlocal1
            getproperty type
            pushstring "socketData"
            ifeq Ldata
            getlocal0
            pushstring "socket "
            getlocal1
            getproperty type
            add
            callpropvoid say, 1
            getlocal1
            getproperty type
            pushstring "connect"
            ifne Lend
            getlocal0
            getproperty plain
            dup
            pushbyte 7
            callpropvoid writeInt, 1
            dup
            pushstring "hi"
            callpropvoid writeUTF, 1
            dup
            pushdouble 2.5
            callpropvoid writeDouble, 1
            dup
            pushtrue
            callpropvoid writeBoolean, 1
            callpropvoid flush, 0
            returnvoid
        Ldata:
            getlocal0
            getproperty plain
            getproperty bytesAvailable
            pushbyte 17
            iflt Lend
            getlocal0
            getproperty plain
            setlocal2
            getlocal0
            pushstring "socket echo "
            getlocal2
            callproperty readInt, 0
            add
            pushstring " "
            add
            getlocal2
            callproperty readUTF, 0
            add
            pushstring " "
            add
            getlocal2
            callproperty readDouble, 0
            add
            pushstring " "
            add
            getlocal2
            callproperty readBoolean, 0
            add
            callpropvoid say, 1
            getlocal2
            callpropvoid close, 0
            getlocal0
            callpropvoid startXml, 0
        Lend:
            returnvoid
        }
        public function startXml():void {
            getlocal0
            pushscope
            getlocal0
            getlex vexil.net::XMLSocket
            construct 0
            setproperty xml
            getlocal0
            getlocal0
            getproperty xml
            pushstring "connect"
            pushstring "data"
            pushstring "close"
            pushstring "ioError"
            pushstring "securityError"
            newarray 5
            getlocal0
            getproperty onXml
            callpropvoid listen, 3
            getlocal0
            pushbyte 0
            setproperty xmlMessages
            getlocal0
            getproperty xml
            pushstring "127.0.0.1"
            getlocal0
            pushbyte 1
            callproperty arg, 1
            callpropvoid connect, 2
            returnvoid
        }
        // One message out; after the peer's second message the socket closes and the next one starts.
        public function onXml(event:Event):void {
            getlocal0
            pushscope
            getlocal1
            getproperty type
            pushstring "data"
            ifeq Ldata
            getlocal0
            pushstring "xml "
            getlocal1
            getproperty type
            add
            callpropvoid say, 1
            getlocal1
            getproperty type
            pushstring "connect"
            ifne Lend
            getlocal0
            getproperty xml
            pushstring "<ping/>"
            callpropvoid send, 1
            returnvoid
        Ldata:
            getlocal0
            pushstring "xml data "
            getlocal1
            getproperty data
            add
            callpropvoid say, 1
            getlocal0
            getlocal0
            getproperty xmlMessages
            increment
            setproperty xmlMessages
            getlocal0
            getproperty xmlMessages
            pushbyte 2
            iflt Lend
            getlocal0
            getproperty xml
            callpropvoid close, 0
            getlocal0
            callpropvoid startSecure, 0
        Lend:
            returnvoid
        }
        public function startSecure():void {
            getlocal0
            pushscope
            getlocal0
            pushstring "tls supported "
            getlex vexil.net::SecureSocket
            getproperty isSupported
            add
            callpropvoid say, 1
            getlocal0
            getlex vexil.net::SecureSocket
            construct 0
            setproperty secure
            getlocal0
            getlocal0
            getproperty secure
            pushstring "connect"
            pushstring "socketData"
            pushstring "close"
            pushstring "ioError"
            pushstring "securityError"
            newarray 5
            getlocal0
            getproperty onSecure
            callpropvoid listen, 3
            getlocal0
            getproperty secure
            pushstring "127.0.0.1"
            getlocal0
            pushbyte 2
            callproperty arg, 1
            callpropvoid connect, 2
            returnvoid
        }
        public function onSecure(event:Event):void {
            getlocal0
            pushscope
            getlocal1
            getproperty type
            pushstring "socketData"
            ifeq Ldata
            getlocal0
            pushstring "tls "
            getlocal1
            getproperty type
            add
            pushstring " "
            add
            getlocal0
            getproperty secure
            getproperty serverCertificateStatus
            add
            callpropvoid say, 1
            getlocal1
            getproperty type
            pushstring "connect"
            ifne Lend
            getlocal0
            getproperty secure
            dup
            pushstring "secret"
            callpropvoid writeUTFBytes, 1
            callpropvoid flush, 0
            returnvoid
        Ldata:
            getlocal0
            getproperty secure
            getproperty bytesAvailable
            pushbyte 6
            iflt Lend
            getlocal0
            pushstring "tls echo "
            getlocal0
            getproperty secure
            pushbyte 6
            callproperty readUTFBytes, 1
            add
            callpropvoid say, 1
            getlocal0
            getproperty secure
            callpropvoid close, 0
            getlocal0
            callpropvoid startServer, 0
        Lend:
            returnvoid
        }
        public function startServer():void {
            getlocal0
            pushscope
            getlocal0
            getlex vexil.net::ServerSocket
            construct 0
            setproperty server
            getlocal0
            getlocal0
            getproperty server
            pushstring "connect"
            pushstring "close"
            newarray 2
            getlocal0
            getproperty onServer
            callpropvoid listen, 3
            getlocal0
            getproperty server
            pushbyte 0
            pushstring "127.0.0.1"
            callpropvoid bind, 2
            getlocal0
            getproperty server
            callpropvoid listen, 0
            getlocal0
            pushstring "server listening "
            getlocal0
            getproperty server
            getproperty listening
            add
            pushstring " port "
            add
            getlocal0
            getproperty server
            getproperty localPort
            add
            callpropvoid say, 1
            returnvoid
        }
        public function onServer(event:Event):void {
            getlocal0
            pushscope
            getlocal0
            pushstring "server "
            getlocal1
            getproperty type
            add
            callpropvoid say, 1
            getlocal1
            getproperty type
            pushstring "connect"
            ifne Lend
            getlocal0
            getlocal1
            getproperty socket
            setproperty accepted
            getlocal0
            getlocal0
            getproperty accepted
            pushstring "socketData"
            pushstring "close"
            newarray 2
            getlocal0
            getproperty onAccepted
            callpropvoid listen, 3
        Lend:
            returnvoid
        }
        // The test's connection writes five bytes and closes.
        public function onAccepted(event:Event):void {
            getlocal0
            pushscope
            getlocal1
            getproperty type
            pushstring "socketData"
            ifne Lclosed
            getlocal0
            getproperty accepted
            getproperty bytesAvailable
            pushbyte 5
            iflt Lend
            getlocal0
            pushstring "accepted data "
            getlocal0
            getproperty accepted
            pushbyte 5
            callproperty readUTFBytes, 1
            add
            callpropvoid say, 1
            returnvoid
        Lclosed:
            getlocal0
            pushstring "accepted close"
            callpropvoid say, 1
            getlocal0
            getproperty server
            callpropvoid close, 0
            getlocal0
            callpropvoid startDatagram, 0
        Lend:
            returnvoid
        }
        public function startDatagram():void {
            getlocal0
            pushscope
            getlocal0
            getlex vexil.net::DatagramSocket
            construct 0
            setproperty datagram
            getlocal0
            getlocal0
            getproperty datagram
            pushstring "data"
            pushstring "close"
            pushstring "ioError"
            newarray 3
            getlocal0
            getproperty onDatagram
            callpropvoid listen, 3
            getlocal0
            getproperty datagram
            pushbyte 0
            pushstring "127.0.0.1"
            callpropvoid bind, 2
            getlocal0
            getproperty datagram
            callpropvoid receive, 0
            getlex vexil.utils::ByteArray
            construct 0
            setlocal1
            getlocal1
            pushstring "dgram"
            callpropvoid writeUTFBytes, 1
            getlocal0
            getproperty datagram
            getlocal1
            pushbyte 0
            pushbyte 0
            pushstring "127.0.0.1"
            getlocal0
            pushbyte 3
            callproperty arg, 1
            callpropvoid send, 5
            getlocal0
            pushstring "datagram sent"
            callpropvoid say, 1
            returnvoid
        }
        public function onDatagram(event:Event):void {
            getlocal0
            pushscope
            getlocal1
            getproperty type
            pushstring "data"
            ifne Lother
            getlocal0
            pushstring "datagram data "
            getlocal1
            getproperty data
            dup
            getproperty length
            callproperty readUTFBytes, 1
            add
            pushstring " from "
            add
            getlocal1
            getproperty srcAddress
            add
            callpropvoid say, 1
            getlocal0
            getproperty datagram
            callpropvoid close, 0
            getlocal0
            pushstring "done"
            callpropvoid say, 1
            returnvoid
        Lother:
            getlocal0
            pushstring "datagram "
            getlocal1
            getproperty type
            add
            callpropvoid say, 1
            returnvoid
        }
    }
}
