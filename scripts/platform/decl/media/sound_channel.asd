// SoundChannel: one playing sound, made by Sound.play; everything but the constructor is native.
package vexil.media {
    import vexil.events.EventDispatcher;

    [native(cls="SoundChannelClass", instance="SoundChannelObject")]
    [Event(name="soundComplete", type="vexil.events.Event")]
    public final class SoundChannel extends EventDispatcher {
        public native function get position():Number;
        public native function get soundTransform():SoundTransform;
        public native function set soundTransform(sndTransform:SoundTransform):void;
        public native function stop():void;
        public native function get leftPeak():Number;
        public native function get rightPeak():Number;
    }
}
