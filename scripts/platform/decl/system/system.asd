// System: the runtime's memory figures, clipboard text, garbage collection, pausing, exit and code
// page. Every member is a static native except totalMemory, which derives a uint from the native figure.
package vexil.system {
    [native(cls="SystemClass", construct="none")]
    public final class System {
        private static var theIME:IME = null;

        public static native function get ime():IME;
        public static native function setClipboard(string:String):void;
        public static function get totalMemory():uint;
        public static native function get totalMemoryNumber():Number;
        public static native function get freeMemory():Number;
        public static native function get privateMemory():Number;
        [API(674)]
        public static native function get processCPUUsage():Number;
        public static native function get useCodePage():Boolean;
        public static native function set useCodePage(value:Boolean):void;
        public static native function get vmVersion():String;
        public static native function pause():void;
        public static native function resume():void;
        public static native function gc():void;
        public static native function exit(code:uint):void;
        public static native function pauseForGCIfCollectionImminent(imminence:Number = 0.75):void;
        [API(666, 667)]
        public static native function disposeXML(node:XML):void;
        public static native function output(s:String):void;
        public static native function input():String;
        public static native function error(s:String):void;
        public static native function set poisonStrings(value:Boolean):void;
    }
}
