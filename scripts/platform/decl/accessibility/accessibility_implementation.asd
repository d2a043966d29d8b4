// The base that components extend to answer accessibility queries about their children. Most default
// answers are empty; the role and state queries raise until a subclass overrides them. The runtime calls
// the two selection getters from native code.
package vexil.accessibility {
    import vexil.geom.Rectangle;

    public class AccessibilityImplementation {
        public var stub:Boolean;
        public var errno:uint;

        public function AccessibilityImplementation() = event_ctor(super(), stub = false, errno = 0);

        public function get_accRole(childID:uint):uint;
        public function get_accName(childID:uint):String = inert(null);
        public function get_accValue(childID:uint):String = inert(null);
        public function get_accState(childID:uint):uint;
        public function get_accDefaultAction(childID:uint):String = inert(null);
        public function accDoDefaultAction(childID:uint):void = empty();
        public function isLabeledBy(labelBounds:Rectangle):Boolean = inert(false);
        public function getChildIDArray():Array = inert(null);
        public function accLocation(childID:uint):* = inert(null);
        public function get_accSelection():Array = inert(null);
        public function get_accFocus():uint = inert(0);
        public function accSelect(operation:uint, childID:uint):void = empty();
        [API(738)] [cppcall] [late("selectionAnchorIndex")]
        public function get_selectionAnchorIndex():*;
        [API(738)] [cppcall] [late("selectionActiveIndex")]
        public function get_selectionActiveIndex():*;
    }
}
