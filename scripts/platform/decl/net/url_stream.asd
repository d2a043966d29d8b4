// URLStream: the body of a response as it arrives, read like a byte array; every member but the
// constructor is native.
package vexil.net {
    import vexil.events.EventDispatcher;
    import vexil.utils.ByteArray;
    import vexil.utils.IDataInput;

    [native(cls="URLStreamClass", instance="URLStreamObject")]
    [Event(name="progress", type="vexil.events.ProgressEvent")]
    [Event(name="open", type="vexil.events.Event")]
    [Event(name="ioError", type="vexil.events.IOErrorEvent")]
    [Event(name="httpResponseStatus", type="vexil.events.HTTPStatusEvent")]
    [Event(name="httpStatus", type="vexil.events.HTTPStatusEvent")]
    [Event(name="securityError", type="vexil.events.SecurityErrorEvent")]
    [Event(name="complete", type="vexil.events.Event")]
    public class URLStream extends EventDispatcher implements IDataInput {
        public native function load(request:URLRequest):void;
        public native function readBytes(bytes:ByteArray, offset:uint = 0, length:uint = 0):void;
        public native function readBoolean():Boolean;
        public native function readByte():int;
        public native function readUnsignedByte():uint;
        public native function readShort():int;
        public native function readUnsignedShort():uint;
        public native function readUnsignedInt():uint;
        public native function readInt():int;
        public native function readFloat():Number;
        public native function readDouble():Number;
        public native function readMultiByte(length:uint, charSet:String):String;
        public native function readUTF():String;
        public native function readUTFBytes(length:uint):String;
        public native function readObject():*;
        public native function close():void;
        public native function stop():void;
        public native function get connected():Boolean;
        public native function get bytesAvailable():uint;
        public native function get objectEncoding():uint;
        public native function set objectEncoding(version:uint):void;
        public native function get endian():String;
        public native function set endian(type:String):void;
        public native function get diskCacheEnabled():Boolean;
        public native function get position():Number;
        public native function set position(offset:Number):void;
        public native function get length():Number;
    }
}
