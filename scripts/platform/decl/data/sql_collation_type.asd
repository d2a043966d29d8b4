package vexil.data {
    [API(661)]
    public final class SQLCollationType {
        public static const BINARY:String = "binary";
        public static const NO_CASE:String = "noCase";
    }
}
