// One tweened property and a link of a tween's (or a plugin's) property list.
package com.quillmoss.core {
    public final class PropTween {
        public var t:Object;
        public var p:String;
        public var s:Number;
        public var c:Number;
        public var f:Boolean;
        public var pr:int;
        public var pg:Boolean;
        public var n:String;
        public var r:Boolean;
        public var _next:PropTween;
        public var _prev:PropTween;

        public function PropTween(target:Object, property:String, start:Number, change:Number, name:String,
                                  isPlugin:Boolean, next:PropTween = null, priority:int = 0);
    }
}
