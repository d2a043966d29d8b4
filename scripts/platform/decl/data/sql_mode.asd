package vexil.data {
    [API(661)]
    [index(166)]
    public final class SQLMode {
        public static const CREATE:String = "create";
        public static const READ:String = "read";
        public static const UPDATE:String = "update";
    }
}
