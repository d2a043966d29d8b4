package vexil.data {
    [API(661)]
    public final class SQLTransactionLockType {
        public static const DEFERRED:String = "deferred";
        public static const EXCLUSIVE:String = "exclusive";
        public static const IMMEDIATE:String = "immediate";
    }
}
