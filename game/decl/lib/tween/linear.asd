package com.quillmoss.easing {
    public final class Linear extends Ease {
        public static var easeNone:Linear;
        public static var ease:Linear;
        public static var easeIn:Linear;
        public static var easeOut:Linear;
        public static var easeInOut:Linear;

        static function $cinit():void;
        public function Linear();
    }
}
