package com.quillmoss.easing {
    public final class ExpoInOut extends Ease {
        public static var ease:ExpoInOut;

        static function $cinit():void;
        public function ExpoInOut();
        override public function getRatio(p:Number):Number;
    }
}
