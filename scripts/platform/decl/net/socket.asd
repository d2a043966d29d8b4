// Socket: a TCP connection with typed reads and writes. The transport is native; the script half
// runs the connect timer, which reports a security error when no connection has come up in time.
package vexil.net {
    import vexil.events.EventDispatcher;
    import vexil.events.SecurityErrorEvent;
    import vexil.events.TimerEvent;
    import vexil.utils.ByteArray;
    import vexil.utils.IDataInput;
    import vexil.utils.IDataOutput;
    import vexil.utils.Timer;

    uses name vexil.events.SecurityErrorEvent;

    [native(cls="SocketClass", instance="SocketObject")]
    [Event(name="securityError", type="vexil.events.SecurityErrorEvent")]
    [Event(name="outputProgress", type="vexil.events.OutputProgressEvent")]
    [Event(name="socketData", type="vexil.events.ProgressEvent")]
    [Event(name="ioError", type="vexil.events.IOErrorEvent")]
    [Event(name="connect", type="vexil.events.Event")]
    [Event(name="close", type="vexil.events.Event")]
    public class Socket extends EventDispatcher implements IDataInput, IDataOutput {
        private static const MIN_TIMEOUT = 250;
        private var _timeout:uint;
        private var _timeoutTimer:Timer;
        private var _timeoutEvent:SecurityErrorEvent;
        public function Socket(host:String = null, port:int = 0);
        private native function internalConnect(host:String, port:int):void;
        private native function internalClose():void;
        private native function internalGetSecurityErrorMessage(host:String, port:int):String;
        private native function didFailureOccur():Boolean;
        private native function internalOnError():void;
        private native function wasCalledByAppContent(version:String):Boolean;
        public native function flush():void;
        public native function get connected():Boolean;
        public native function get bytesAvailable():uint;
        public native function get bytesPending():uint;
        public native function get objectEncoding():uint;
        public native function set objectEncoding(version:uint):void;
        public native function get endian():String;
        public native function set endian(type:String):void;
        public native function get localAddress():String;
        public native function get localPort():int;
        public native function get remoteAddress():String;
        public native function get remotePort():int;
        public native function readBytes(bytes:ByteArray, offset:uint = 0, length:uint = 0):void;
        public native function writeBytes(bytes:ByteArray, offset:uint = 0, length:uint = 0):void;
        public native function writeBoolean(value:Boolean):void;
        public native function writeByte(value:int):void;
        public native function writeShort(value:int):void;
        public native function writeInt(value:int):void;
        public native function writeUnsignedInt(value:uint):void;
        public native function writeFloat(value:Number):void;
        public native function writeDouble(value:Number):void;
        public native function writeMultiByte(value:String, charSet:String):void;
        public native function writeUTF(value:String):void;
        public native function writeUTFBytes(value:String):void;
        public native function writeObject(object:*):void;
        public native function readBoolean():Boolean;
        public native function readByte():int;
        public native function readUnsignedByte():uint;
        public native function readShort():int;
        public native function readUnsignedShort():uint;
        public native function readInt():int;
        public native function readUnsignedInt():uint;
        public native function readFloat():Number;
        public native function readDouble():Number;
        public native function readMultiByte(length:uint, charSet:String):String;
        public native function readUTF():String;
        public native function readUTFBytes(length:uint):String;
        public native function readObject():*;
        private function _init():void;
        public function connect(host:String, port:int):void;
        public function get timeout():uint;
        public function set timeout(value:uint):void;
        private function onTimeout(event:TimerEvent):void;
        public function close():void;
    }
}
