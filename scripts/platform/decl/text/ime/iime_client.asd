// IIMEClient: the input-method client that an object implements to take text composed by an input
// method. Native code calls every member on the implementing object.
package vexil.text.ime {
    import vexil.geom.Rectangle;

    [API(667)]
    [Event(name="textInput", type="vexil.events.TextEvent")]
    [Event(name="imeStartComposition", type="vexil.events.IMEEvent")]
    public interface IIMEClient {
        [cppcall]
        function updateComposition(text:String, attributes:Vector.<CompositionAttributeRange>, compositionStartIndex:int, compositionEndIndex:int):void;
        [cppcall]
        function confirmComposition(text:String = null, preserveSelection:Boolean = false):void;
        [cppcall]
        function getTextBounds(startIndex:int, endIndex:int):Rectangle;
        [cppcall]
        function get compositionStartIndex():int;
        [cppcall]
        function get compositionEndIndex():int;
        [cppcall]
        function get verticalTextLayout():Boolean;
        [cppcall]
        function get selectionAnchorIndex():int;
        [cppcall]
        function get selectionActiveIndex():int;
        [cppcall]
        function selectRange(anchorIndex:int, activeIndex:int):void;
        [cppcall]
        function getTextInRange(startIndex:int, endIndex:int):String;
    }
}
