// TabStop: one tab stop of a text block.
package vexil.text.engine {
    [native(cls="TabStopClass", instance="TabStopObject")]
    [Version("10")]
    public final class TabStop {
        public function TabStop(alignment:String = "start", position:Number = 0, decimalAlignmentToken:String = "")
            = assign_ctor(alignment, position, decimalAlignmentToken);
        public native function get alignment():String;
        public native function set alignment(value:String):void;
        public native function get position():Number;
        public native function set position(value:Number):void;
        public native function get decimalAlignmentToken():String;
        public native function set decimalAlignmentToken(value:String):void;
    }
}
