// EastAsianJustifier: justification by the East Asian line-composition rules.
package vexil.text.engine {
    [native(cls="EastAsianJustifierClass", instance="EastAsianJustifierObject")]
    [Version("10")]
    public final class EastAsianJustifier extends TextJustifier {
        public function EastAsianJustifier(locale:String = "ja", lineJustification:String = "allButLast", justificationStyle:String = "pushInKinsoku")
            = event_ctor(super(locale, lineJustification), set justificationStyle = justificationStyle);
        public native function get justificationStyle():String;
        public native function set justificationStyle(value:String):void;
        [API(674)]
        public native function get composeTrailingIdeographicSpaces():Boolean;
        [API(674)]
        public native function set composeTrailingIdeographicSpaces(value:Boolean):void;
        public override function clone():TextJustifier;
    }
}
