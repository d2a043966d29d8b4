// DatagramSocket: UDP for application content; every member but the constructor is native.
package vexil.net {
    import vexil.events.EventDispatcher;
    import vexil.utils.ByteArray;

    [native(cls="DatagramSocketClass", instance="DatagramSocketObject")]
    [Event(name="ioError", type="vexil.events.IOErrorEvent")]
    [Event(name="data", type="vexil.events.DatagramSocketDataEvent")]
    [Event(name="close", type="vexil.events.Event")]
    public class DatagramSocket extends EventDispatcher {
        public static native function get isSupported():Boolean;
        public native function bind(localPort:int = 0, localAddress:String = "0.0.0.0"):void;
        public native function connect(remoteAddress:String, remotePort:int):void;
        public native function receive():void;
        public native function close():void;
        public native function send(bytes:ByteArray, offset:uint = 0, length:uint = 0, address:String = null, port:int = 0):void;
        public native function get connected():Boolean;
        public native function get bound():Boolean;
        public native function get localAddress():String;
        public native function get localPort():int;
        public native function get remoteAddress():String;
        public native function get remotePort():int;
    }
}
