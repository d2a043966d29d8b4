// ServerSocket: a listening TCP socket whose accepted connections arrive as "connect" events; the
// public members forward to the natives.
package vexil.net {
    import vexil.events.EventDispatcher;

    [native(cls="ServerSocketClass", instance="ServerSocketObject")]
    [Event(name="connect", type="vexil.events.ServerSocketConnectEvent")]
    [Event(name="close", type="vexil.events.Event")]
    public class ServerSocket extends EventDispatcher {
        public static native function get isSupported():Boolean;
        private native function internalBind(localPort:int, localAddress:String):void;
        private native function internalListen(backlog:int):void;
        private native function internalClose():void;
        private native function internalListening():Boolean;
        private native function internalBound():Boolean;
        public native function get localAddress():String;
        public native function get localPort():int;
        public function ServerSocket() = base_ctor(null);
        public function bind(localPort:int = 0, localAddress:String = "0.0.0.0"):void = forward(internalBind);
        public function listen(backlog:int = 0):void = forward(internalListen);
        public function close():void = forward(internalClose);
        public function get bound():Boolean = forward(internalBound);
        public function get listening():Boolean = forward(internalListening);
    }
}
