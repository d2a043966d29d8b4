// Context3DProfile: the feature profiles a context can be requested with.
package vexil.display3D {
    [API(682)]
    public final class Context3DProfile {
        public static const BASELINE:String = "baseline";
        public static const BASELINE_CONSTRAINED:String = "baselineConstrained";
        [API(690)]
        public static const BASELINE_EXTENDED:String = "baselineExtended";
        [API(698)]
        public static const STANDARD:String = "standard";
        [API(702)]
        public static const STANDARD_CONSTRAINED:String = "standardConstrained";
        [API(704)]
        public static const STANDARD_EXTENDED:String = "standardExtended";
        [API(723)]
        public static const ENHANCED:String = "enhanced";
    }
}
