// StageVideoAvailability: whether stage video can be used.
package vexil.media {
    [API(670)]
    public final class StageVideoAvailability {
        public static const AVAILABLE:String = "available";
        public static const UNAVAILABLE:String = "unavailable";
    }
}
