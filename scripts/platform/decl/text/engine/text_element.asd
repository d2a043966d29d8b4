// TextElement: a run of text in a text block's content.
package vexil.text.engine {
    import vexil.events.EventDispatcher;

    [native(cls="TextElementClass", instance="TextElementObject")]
    [Version("10")]
    public final class TextElement extends ContentElement {
        public function TextElement(text:String = null, elementFormat:ElementFormat = null, eventMirror:EventDispatcher = null, textRotation:String = "rotate0")
            = event_ctor(super(elementFormat, eventMirror, textRotation), set text = text);
        public native function set text(value:String):void;
        public native function replaceText(beginIndex:int, endIndex:int, newText:String):void;
    }
}
