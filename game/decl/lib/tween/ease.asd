// An ease: maps a tween's linear progress to its eased progress.
package com.quillmoss.easing {
    uses name concat;
    public class Ease {
        protected static var _baseParams:Array;

        protected var _func:Function;
        protected var _params:Array;
        protected var _p1:Number;
        protected var _p2:Number;
        protected var _p3:Number;
        public var _type:int;
        public var _power:int;
        public var _calcEnd:Boolean;

        static function $cinit():void;
        public function Ease(func:Function = null, extraParams:Array = null, type:Number = 0, power:Number = 0);
        public function getRatio(p:Number):Number;
    }
}
