// ServerSocketConnectEvent: a connection accepted by a server socket, with the socket of the connection.
package vexil.events {
    import vexil.net.Socket;

    [index(352)]
    [Version("tarro2.0")]
    public class ServerSocketConnectEvent extends Event {
        public static const CONNECT:String = "connect";

        private var _socket:Socket = null;

        public function ServerSocketConnectEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, socket:Socket = null)
            = event_ctor(super(type, bubbles, cancelable), set socket = socket);
        public function get socket():Socket = field_get(_socket);
        public function set socket(value:Socket):void = field_set(_socket);
        override public function clone():Event
            = event_clone(ServerSocketConnectEvent, get type, get bubbles, get cancelable, get socket);
        override public function toString():String
            = event_toString("ServerSocketConnectEvent", "type", "bubbles", "cancelable", "socket");
    }
}
