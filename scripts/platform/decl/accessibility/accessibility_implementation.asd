// The base that components extend to answer accessibility queries about their children. Most default
// answers are empty; the role and state queries raise until a subclass overrides them. The runtime calls
// the two selection getters from native code.
package vexil.accessibility {
    import vexil.geom.Rectangle;

    public class AccessibilityImplementation {
        public var stub:Boolean;
        public var errno:uint;

        public function AccessibilityImplementation();

        public function get_accRole(childID:uint):uint;
        public function get_accName(childID:uint):String;
        public function get_accValue(childID:uint):String;
        public function get_accState(childID:uint):uint;
        public function get_accDefaultAction(childID:uint):String;
        public function accDoDefaultAction(childID:uint):void;
        public function isLabeledBy(labelBounds:Rectangle):Boolean;
        public function getChildIDArray():Array;
        public function accLocation(childID:uint):*;
        public function get_accSelection():Array;
        public function get_accFocus():uint;
        public function accSelect(operation:uint, childID:uint):void;
        [API(738)] [cppcall]
        public function get_selectionAnchorIndex():*;
        [API(738)] [cppcall]
        public function get_selectionActiveIndex():*;
    }
}
