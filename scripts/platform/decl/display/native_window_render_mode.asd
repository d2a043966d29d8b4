package vexil.display {
    [API(675)]
    public final class NativeWindowRenderMode {
        public static const AUTO:String = "auto";
        public static const CPU:String = "cpu";
        public static const DIRECT:String = "direct";
        public static const GPU:String = "gpu";
    }
}
