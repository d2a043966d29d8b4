// H264Profile: the H.264 encoding profiles.
package vexil.media {
    [API(674)]
    public final class H264Profile {
        public static const BASELINE:String = "baseline";
        public static const MAIN:String = "main";
    }
}
