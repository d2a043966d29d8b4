// TextJustifier: the base of the justifiers that say how the lines of a text block are spread. It cannot
// be constructed itself: its constructor refuses an object whose class is TextJustifier.
package vexil.text.engine {
    [native(cls="TextJustifierClass", instance="TextJustifierObject")]
    [Version("10")]
    public class TextJustifier {
        public function TextJustifier(locale:String, lineJustification:String);
        public native function get locale():String;
        private native function setLocale(value:String):void;
        public native function get lineJustification():String;
        public native function set lineJustification(value:String):void;
        public function clone():TextJustifier = inert(null);
        public static function getJustifierForLocale(locale:String):TextJustifier;
    }
}
