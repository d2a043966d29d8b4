// SoundMixer: the global sound controls; every member is a static native.
package vexil.media {
    import vexil.utils.ByteArray;

    [native(cls="SoundMixerClass", instance="SoundMixerObject")]
    public final class SoundMixer {
        public static native function stopAll():void;
        public static native function computeSpectrum(outputArray:ByteArray, FFTMode:Boolean = false, stretchFactor:int = 0):void;
        public static native function get bufferTime():int;
        public static native function set bufferTime(bufferTime:int):void;
        public static native function get soundTransform():SoundTransform;
        public static native function set soundTransform(sndTransform:SoundTransform):void;
        public static native function areSoundsInaccessible():Boolean;
        [API(675)]
        public static native function get audioPlaybackMode():String;
        [API(675)]
        public static native function set audioPlaybackMode(value:String):void;
        [API(675)]
        public static native function get useSpeakerphoneForVoice():Boolean;
        [API(675)]
        public static native function set useSpeakerphoneForVoice(value:Boolean):void;
    }
}
