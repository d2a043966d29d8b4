// SQLErrorOperation: the operation names that SQLError's operation reports.
package vexil.errors {
    [index(168)]
    [API(661)]
    public class SQLErrorOperation {
        public static const ANALYZE:String = "analyze";
        public static const ATTACH:String = "attach";
        public static const BEGIN:String = "begin";
        public static const COMPACT:String = "compact";
        public static const COMMIT:String = "commit";
        public static const CLOSE:String = "close";
        public static const DEANALYZE:String = "deanalyze";
        public static const DETACH:String = "detach";
        public static const EXECUTE:String = "execute";
        public static const OPEN:String = "open";
        public static const REENCRYPT:String = "reencrypt";
        public static const ROLLBACK:String = "rollback";
        public static const SCHEMA:String = "schema";
        public static const SET_SAVEPOINT:String = "setSavepoint";
        public static const RELEASE_SAVEPOINT:String = "releaseSavepoint";
        public static const ROLLBACK_TO_SAVEPOINT:String = "rollbackToSavepoint";
    }
}
