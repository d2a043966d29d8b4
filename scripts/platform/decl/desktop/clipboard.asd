// The clipboard: the names of its formats and transfer modes, and Clipboard, which stores system
// formats through the native accessors of each format and application formats twice, as an object
// reference and as a serialisation, possibly rendered late through a data handler.
package vexil.desktop {
    import vexil.display.BitmapData;
    import vexil.utils.ByteArray;
    import vexil.utils.Dictionary;

    public class ClipboardFormats {
        public static const VEXIL_PREFIX:String = "vexil:";
        public static const TARRO_PREFIX:String = "tarro:";
        public static const REFERENCE_PREFIX:String = "tarro:reference:";
        public static const SERIALIZATION_PREFIX:String = "tarro:serialization:";
        public static const TEXT_FORMAT:String = "tarro:text";
        public static const HTML_FORMAT:String = "tarro:html";
        public static const RICH_TEXT_FORMAT:String = "tarro:rtf";
        public static const URL_FORMAT:String = "tarro:url";
        public static const FILE_LIST_FORMAT:String = "tarro:file list";
        public static const BITMAP_FORMAT:String = "tarro:bitmap";
        public static const FILE_PROMISE_LIST_FORMAT:String = "tarro:file promise list";
    }

    public class ClipboardTransferMode {
        public static const ORIGINAL_PREFERRED:String = "originalPreferred";
        public static const ORIGINAL_ONLY:String = "originalOnly";
        public static const CLONE_PREFERRED:String = "clonePreferred";
        public static const CLONE_ONLY:String = "cloneOnly";
    }

    [native(cls="ClipboardClass", instance="ClipboardObject", construct="check")]
    [index(10)]
    public class Clipboard {
        private static const LIFETIME_ERROR:String = "Attempt to access a dead clipboard";
        private static const READ_ACCESS_ERROR:String = "Reading from clipboard not permitted in this context";
        private static const WRITE_ACCESS_ERROR:String = "Writing to clipboard not permitted in this context";
        private static var _fromVexil:Dictionary;
        private static var _toVexil:Dictionary;
        private static var _wasFormatMapInitialized:Boolean = false;

        public static function isSystemFormat(format:String):Boolean;
        // Each format's writer and reader are closures over an activation that names the format's two
        // accessors.
        [activation(writer="int", reader="int")]
        private static function initFormatMap():void;
        closure function writeFormat(clipboard:Clipboard, data:Object):void;
        closure function readFormat(clipboard:Clipboard):Object;
        private static function addFormatMapping(format:String, writer:Function, reader:Function):void;
        public function Clipboard();
        public function setData(format:String, data:Object, serializable:Boolean = true):Boolean;
        // The handler the native side runs is a closure over the activation that keeps the three values.
        [activation(format="String", handler="Function", serializable="Boolean")]
        public function setDataHandler(format:String, handler:Function, serializable:Boolean = true):Boolean;
        closure function renderData():void;
        public function getData(format:String, transferMode:String = "originalPreferred"):Object;
        public function hasFormat(format:String):Boolean;
        private function getOriginal(format:String):Object;
        private function getClone(format:String):Object;
        private function checkAccess(read:Boolean, write:Boolean):void;
        private function convertVexilFormat(format:String, data:Object, serializable:Boolean):Boolean;
        private function convertNativeFormat(format:String):Object;
        private function putSerialization(format:String, data:Object):void;
        private function getDeserialization(format:String):Object;
        private function putFileList(files:Array):void;
        private function getFilePromiseList():Array;
        private function putFilePromiseList(promises:Array):void;

        public static native function get generalClipboard():Clipboard;
        public native function get formats():Array;
        public native function clear():void;
        public native function clearData(format:String):void;
        public native function get alive():Boolean;
        public native function get canReadContents():Boolean;
        public native function get canWriteContents():Boolean;
        public native function get swfVersion():int;
        public native function get supportsFilePromise():Boolean;
        private native function nativeSetHandler(format:String, handler:Function):void;
        private native function getObjectReference(format:String):*;
        private native function putObjectReference(format:String, data:Object):void;
        private native function getByteArray(format:String):ByteArray;
        private native function putByteArray(format:String, bytes:ByteArray):void;
        private native function getString():String;
        private native function putString(string:String):void;
        private native function getHTML():String;
        private native function putHTML(html:String):void;
        private native function getRTF():ByteArray;
        private native function putRTF(rtf:ByteArray):void;
        private native function getURL():String;
        private native function putURL(url:String):void;
        private native function getBitmapData():BitmapData;
        private native function putBitmapData(bitmapData:BitmapData):void;
        private native function getFileList():Array;
        private native function nativePutFileList(osPaths:Array):void;
        private native function nativeGetFilePromiseList():Array;
        private native function nativePutFilePromiseList(filePromises:Array):void;
        private native function setHandlerStoringData(value:Boolean):void;
    }
}
