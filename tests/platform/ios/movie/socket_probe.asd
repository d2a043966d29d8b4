// The script side of the shell's socket tests: a listener that records the type of each event it gets, one
// that records a progress event's type with its bytesLoaded, one that records a datagram's type, sender and
// bytes (as text), and one that records a server socket's "connect" and keeps the accepted socket in
// `accepted` (an Array the test puts there).
package shelltest {
    import vexil.events.DatagramSocketDataEvent;
    import vexil.events.Event;
    import vexil.events.ProgressEvent;
    import vexil.events.ServerSocketConnectEvent;

    public class SocketProbe {
        public static var seen:String = "";
        public static var accepted:Array;
        public static function record(event:Event):void {
            getlex shelltest::SocketProbe
            dup
            getproperty seen
            getlocal1
            getproperty type
            add
            pushstring ";"
            add
            setproperty seen
            returnvoid
        }
        public static function recordLoaded(event:ProgressEvent):void {
            getlex shelltest::SocketProbe
            dup
            getproperty seen
            getlocal1
            getproperty type
            add
            pushstring "("
            add
            getlocal1
            getproperty bytesLoaded
            add
            pushstring ");"
            add
            setproperty seen
            returnvoid
        }
        public static function recordAccepted(event:ServerSocketConnectEvent):void {
            getlex shelltest::SocketProbe
            getproperty accepted
            getlocal1
            getproperty socket
            callpropvoid push, 1
            getlex shelltest::SocketProbe
            dup
            getproperty seen
            getlocal1
            getproperty type
            add
            pushstring ";"
            add
            setproperty seen
            returnvoid
        }
        public static function recordDatagram(event:DatagramSocketDataEvent):void {
            getlex shelltest::SocketProbe
            dup
            getproperty seen
            getlocal1
            getproperty type
            add
            pushstring "("
            add
            getlocal1
            getproperty srcAddress
            add
            pushstring ":"
            add
            getlocal1
            getproperty srcPort
            add
            pushstring " "
            add
            getlocal1
            getproperty data
            add
            pushstring ");"
            add
            setproperty seen
            returnvoid
        }
    }
}
