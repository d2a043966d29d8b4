// XMLSocket: zero-terminated text messages over an inner Socket, sent and received by the script half.
package vexil.net {
    import vexil.events.Event;
    import vexil.events.EventDispatcher;
    import vexil.events.ProgressEvent;
    import vexil.utils.ByteArray;

    uses name vexil.events.DataEvent;
    uses name vexil.events.IOErrorEvent;

    [native(instance="XMLSocketObject")]
    [Event(name="securityError", type="vexil.events.SecurityErrorEvent")]
    [Event(name="ioError", type="vexil.events.IOErrorEvent")]
    [Event(name="data", type="vexil.events.DataEvent")]
    [Event(name="connect", type="vexil.events.Event")]
    [Event(name="close", type="vexil.events.Event")]
    public class XMLSocket extends EventDispatcher {
        private var _internalSocket:Socket;
        private var _rcvBuffer:ByteArray;
        private var _bytesInPacket:uint;
        public function XMLSocket(host:String = null, port:int = 0);
        public function connect(host:String, port:int):void;
        public function close():void;
        public function get connected():Boolean;
        public function get timeout():int;
        public function set timeout(value:int):void;
        public function send(object:*):void;
        private function reflectEvent(event:Event):void;
        private function scanAndSendEvent(event:ProgressEvent):void;
    }
}
