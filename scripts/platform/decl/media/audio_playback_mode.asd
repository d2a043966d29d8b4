// AudioPlaybackMode: the names of the audio session modes that SoundMixer.audioPlaybackMode accepts.
package vexil.media {
    [API(675)]
    public final class AudioPlaybackMode {
        [API(683)]
        public static const AMBIENT:String = "ambient";
        public static const MEDIA:String = "media";
        public static const VOICE:String = "voice";
    }
}
