// Script 18: the compression names, the two extended data interfaces and ByteArray.
package vexil.utils {
    function $init():void;
    [index(51)]
    public final class CompressionAlgorithm {
        public static const ZLIB:String = "zlib";
        public static const DEFLATE:String = "deflate";
        public static const LZMA:String = "lzma";
        public function CompressionAlgorithm();
        static function $cinit():void;
    }

    [index(52)]
    internal interface IDataInput2 extends IDataInput {
        static function $cinit():void;
    }

    [index(53)]
    internal interface IDataOutput2 extends IDataOutput {
        static function $cinit():void;
    }

    [native(cls="ByteArrayClass", instance="ByteArrayObject")]
    [index(54)]
    public class ByteArray implements IDataInput2, IDataOutput2 {
        public function ByteArray();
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
        public native function get length():uint;
        public native function set length(value:uint):void;
        public native function writeObject(object:*):void;
        public native function readObject():*;
        public function deflate():void;
        private native function _compress(algorithm:String):void;
        public function compress(algorithm:String = "zlib"):void;
        public function inflate():void;
        private native function _uncompress(algorithm:String):void;
        public function uncompress(algorithm:String = "zlib"):void;
        public function toString():String;
        private native function _toString():String;
        public native function get bytesAvailable():uint;
        public native function get position():uint;
        public native function set position(offset:uint):void;
        public native function get objectEncoding():uint;
        public native function set objectEncoding(version:uint):void;
        public native function get endian():String;
        public native function set endian(type:String):void;
        public native function clear():void;
        public native function atomicCompareAndSwapIntAt(byteIndex:int, expectedValue:int, newValue:int):int;
        public native function atomicCompareAndSwapLength(expectedLength:int, newLength:int):int;
        public native function get shareable():Boolean;
        public native function set shareable(newValue:Boolean):void;
        public static native function get defaultObjectEncoding():uint;
        public static native function set defaultObjectEncoding(version:uint):void;
        static function $cinit():void;

        // The function the class initializer puts on the prototype.
        closure function toJSON(k:String):String;
    }
}
