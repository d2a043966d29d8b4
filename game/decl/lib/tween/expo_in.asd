package com.quillmoss.easing {
    public final class ExpoIn extends Ease {
        public static var ease:ExpoIn;

        static function $cinit():void;
        public function ExpoIn();
        override public function getRatio(p:Number):Number;
    }
}
