// The holder of the three exponential eases (instances of their own, distinct from each class's ease).
package com.quillmoss.easing {
    public final class Expo {
        public static var easeOut:Ease;
        public static var easeIn:Ease;
        public static var easeInOut:Ease;

        static function $cinit():void;
    }
}
