// A timeline that keeps its children in a doubly linked list and renders them at its own time; the two
// roots are SimpleTimelines.
package com.quillmoss.core {
    public class SimpleTimeline extends Animation {
        public var autoRemoveChildren:Boolean;
        public var smoothChildTiming:Boolean;
        public var _sortChildren:Boolean;
        public var _first:Animation;
        public var _last:Animation;

        public function SimpleTimeline(vars:Object = null);
        override public function render(time:Number, suppressEvents:Boolean = false, force:Boolean = false):void;
        public function insert(value:*, position:* = 0):*;
        public function add(value:*, position:* = "+=0", align:String = "normal", stagger:Number = 0):*;
        public function _remove(tween:Animation, skipDisable:Boolean = false):*;
        public function rawTime():Number;
    }
}
