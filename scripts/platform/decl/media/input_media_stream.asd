// InputMediaStream: the bytes of a picked or captured media item, read through the native reader.
package vexil.media {
    import vexil.events.EventDispatcher;
    import vexil.utils.ByteArray;
    import vexil.utils.IDataInput;

    [native(cls="InputMediaStreamClass", instance="InputMediaStreamObject")]
    [Event(name="complete", type="vexil.events.Event")]
    [Event(name="progress", type="vexil.events.ProgressEvent")]
    [Event(name="ioError", type="vexil.events.IOErrorEvent")]
    [Event(name="close", type="vexil.events.Event")]
    internal class InputMediaStream extends EventDispatcher implements IDataInput {
        public native function get bytesAvailable():uint;
        public native function get endian():String;
        public native function set endian(type:String):void;
        public native function get objectEncoding():uint;
        public native function set objectEncoding(version:uint):void;
        public native function readBoolean():Boolean;
        public native function readByte():int;
        public native function readBytes(bytes:ByteArray, offset:uint = 0, length:uint = 0):void;
        public native function readDouble():Number;
        public native function readFloat():Number;
        public native function readInt():int;
        public native function readMultiByte(length:uint, charSet:String):String;
        public native function readObject():*;
        public native function readShort():int;
        public native function readUnsignedByte():uint;
        public native function readUnsignedInt():uint;
        public native function readUnsignedShort():uint;
        public native function readUTF():String;
        public native function readUTFBytes(length:uint):String;
        public native function open():void;
        public native function close():void;
    }
}
