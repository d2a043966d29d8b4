// ContentElement: the base of the content elements of a text block (text, graphics and groups). It
// cannot be constructed itself: its constructor refuses an object whose class is ContentElement.
package vexil.text.engine {
    import vexil.events.EventDispatcher;

    [native(cls="ContentElementClass", instance="ContentElementObject")]
    [Version("10")]
    public class ContentElement {
        public static const GRAPHIC_ELEMENT:uint = 65007;
        public var userData:*;

        public function ContentElement(elementFormat:ElementFormat = null, eventMirror:EventDispatcher = null, textRotation:String = "rotate0");
        public native function get textBlock():TextBlock;
        public native function get textBlockBeginIndex():int;
        public native function get groupElement():GroupElement;
        public native function get rawText():String;
        public native function get text():String;
        public native function get elementFormat():ElementFormat;
        public native function set elementFormat(value:ElementFormat):void;
        public native function get eventMirror():EventDispatcher;
        public native function set eventMirror(value:EventDispatcher):void;
        public native function get textRotation():String;
        public native function set textRotation(value:String):void;
    }
}
