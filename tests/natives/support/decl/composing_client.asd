// An input-method client that is handed over: an imeStartComposition listener stores it in the event, and
// the test sees where it went. The IME bridge's test answers its selection and its updates.
package nativestest {
    import vexil.geom.Rectangle;
    import vexil.text.ime.CompositionAttributeRange;
    import vexil.text.ime.IIMEClient;

    public class ComposingClient implements IIMEClient {
        public function ComposingClient() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }
        public function updateComposition(text:String, attributes:Vector.<CompositionAttributeRange>, compositionStartIndex:int, compositionEndIndex:int):void;
        public function confirmComposition(text:String = null, preserveSelection:Boolean = false):void;
        public function getTextBounds(startIndex:int, endIndex:int):Rectangle;
        public function get compositionStartIndex():int;
        public function get compositionEndIndex():int;
        public function get verticalTextLayout():Boolean;
        public function get selectionAnchorIndex():int;
        public function get selectionActiveIndex():int;
        public function selectRange(anchorIndex:int, activeIndex:int):void;
        public function getTextInRange(startIndex:int, endIndex:int):String;
    }
}
