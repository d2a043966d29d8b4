// StringTools: locale-aware case conversion.
package vexil.globalization {
    [native(cls="StringToolsClass", instance="StringToolsObject")]
    [Version("10.1")]
    public final class StringTools {
        public function StringTools(requestedLocaleIDName:String) = shell_ctor(ctor);
        private native function ctor(requestedLocaleIDName:String):void;
        public native function get lastOperationStatus():String;
        public native function get requestedLocaleIDName():String;
        public native function get actualLocaleIDName():String;
        public native function toLowerCase(s:String):String;
        public native function toUpperCase(s:String):String;
        public static native function getAvailableLocaleIDNames():Vector.<String>;
    }
}
