// SQLError: a database error with its operation, details and detail number and arguments.
package vexil.errors {
    [index(165)]
    [API(661)]
    public class SQLError extends Error {
        private var _details:String;
        private var _detailID:int;
        private var _detailArgs:Array;
        private var _operation:String;

        public function SQLError(operation:String, details:String = "", message:String = "", id:int = 0, detailID:int = -1, detailArguments:Array = null);
        public function get details():String = field_get(_details);
        public function get detailID():int = field_get(_detailID);
        public function get detailArguments():Array = field_get(_detailArgs);
        public function get operation():String = field_get(_operation);
        public function toString():String;
    }
}
