// SoundTransform: volume and the four channel gains, held by the native object; pan is derived from
// the gains by the script half.
package vexil.media {
    [native(cls="SoundTransformClass", instance="SoundTransformObject")]
    [index(99)]
    public final class SoundTransform {
        public function SoundTransform(vol:Number = 1, panning:Number = 0)
            = event_ctor(super(), set volume = vol, set pan = panning);
        public function get pan():Number;
        public function set pan(panning:Number):void;
        public native function get volume():Number;
        public native function set volume(volume:Number):void;
        public native function get leftToLeft():Number;
        public native function set leftToLeft(leftToLeft:Number):void;
        public native function get leftToRight():Number;
        public native function set leftToRight(leftToRight:Number):void;
        public native function get rightToRight():Number;
        public native function set rightToRight(rightToRight:Number):void;
        public native function get rightToLeft():Number;
        public native function set rightToLeft(rightToLeft:Number):void;
    }
}
