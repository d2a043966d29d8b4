// GraphicElement: a display object that flows with the text of a text block as one character.
package vexil.text.engine {
    import vexil.display.DisplayObject;
    import vexil.events.EventDispatcher;

    [native(cls="GraphicElementClass", instance="GraphicElementObject")]
    [Version("10")]
    public final class GraphicElement extends ContentElement {
        public function GraphicElement(graphic:DisplayObject = null, elementWidth:Number = 15, elementHeight:Number = 15, elementFormat:ElementFormat = null, eventMirror:EventDispatcher = null, textRotation:String = "rotate0")
            = event_ctor(super(elementFormat, eventMirror, textRotation), set elementWidth = elementWidth,
                         set elementHeight = elementHeight, set graphic = graphic);
        public native function get graphic():DisplayObject;
        public native function set graphic(value:DisplayObject):void;
        public native function get elementHeight():Number;
        public native function set elementHeight(value:Number):void;
        public native function get elementWidth():Number;
        public native function set elementWidth(value:Number):void;
    }
}
