package vexil.display {
    [API(661)]
    public final class NativeWindowSystemChrome {
        public static const NONE:String = "none";
        public static const STANDARD:String = "standard";
        public static const ALTERNATE:String = "alternate";
    }
}
