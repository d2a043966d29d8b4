package com.quillmoss.easing {
    public final class ExpoOut extends Ease {
        public static var ease:ExpoOut;

        static function $cinit():void;
        public function ExpoOut();
        override public function getRatio(p:Number):Number;
    }
}
