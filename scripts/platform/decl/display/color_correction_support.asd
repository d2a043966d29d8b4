package vexil.display {
    [Version("10")]
    public final class ColorCorrectionSupport {
        public static const UNSUPPORTED:String = "unsupported";
        public static const DEFAULT_ON:String = "defaultOn";
        public static const DEFAULT_OFF:String = "defaultOff";
    }
}
