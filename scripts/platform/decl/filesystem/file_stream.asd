// Reading and writing a file; everything but the constructor is native.
package vexil.filesystem {
    import vexil.events.EventDispatcher;
    import vexil.utils.ByteArray;
    import vexil.utils.IDataInput;
    import vexil.utils.IDataOutput;

    [native(cls="FileStreamClass", instance="FileStreamObject")]
    [API(661)]
    [index(401)]
    [Event(name="complete", type="vexil.events.Event")]
    [Event(name="close", type="vexil.events.Event")]
    [Event(name="outputProgress", type="vexil.events.OutputProgressEvent")]
    [Event(name="progress", type="vexil.events.ProgressEvent")]
    [Event(name="ioError", type="vexil.events.IOErrorEvent")]
    public class FileStream extends EventDispatcher implements IDataInput, IDataOutput {
        public native function open(file:File, fileMode:String):void;
        public native function openAsync(file:File, fileMode:String):void;
        public native function truncate():void;
        public native function close():void;
        public native function get position():Number;
        public native function set position(value:Number):void;
        public native function get readAhead():Number;
        public native function set readAhead(value:Number):void;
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
        public native function writeBoolean(value:Boolean):void;
        public native function writeByte(value:int):void;
        public native function writeBytes(bytes:ByteArray, offset:uint = 0, length:uint = 0):void;
        public native function writeDouble(value:Number):void;
        public native function writeFloat(value:Number):void;
        public native function writeInt(value:int):void;
        public native function writeMultiByte(value:String, charSet:String):void;
        public native function writeObject(object:*):void;
        public native function writeShort(value:int):void;
        public native function writeUnsignedInt(value:uint):void;
        public native function writeUTF(value:String):void;
        public native function writeUTFBytes(value:String):void;
    }
}
