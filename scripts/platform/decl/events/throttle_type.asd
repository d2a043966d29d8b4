// ThrottleType: how the player changes its frame rate.
package vexil.events {
    [API(676)]
    public final class ThrottleType {
        public static const THROTTLE:String = "throttle";
        public static const PAUSE:String = "pause";
        public static const RESUME:String = "resume";
    }
}
