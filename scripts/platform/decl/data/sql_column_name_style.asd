package vexil.data {
    [API(661)]
    [index(167)]
    public final class SQLColumnNameStyle {
        public static const DEFAULT:String = "default";
        public static const LONG:String = "long";
        public static const SHORT:String = "short";
    }
}
