// One SQL text with its parameters, executed on a connection.
package vexil.data {
    import vexil.events.EventDispatcher;
    import vexil.net.Responder;

    [native(cls="SQLStatementClass", instance="SQLStatementObject")]
    [API(661)]
    [Event(name="result", type="vexil.events.SQLEvent")]
    [Event(name="error", type="vexil.events.SQLErrorEvent")]
    public class SQLStatement extends EventDispatcher {
        private var _sql:String = "";
        private var _params:Object;
        private var _finalize:Boolean = false;
        public function SQLStatement();
        public function get text():String;
        public function set text(value:String):void;
        public function get parameters():Object;
        public function clearParameters():void;
        public function get executing():Boolean;
        public function execute(prefetch:int = -1, responder:Responder = null):void;
        public function next(prefetch:int = -1, responder:Responder = null):void;
        public function cancel():void;
        private function checkReady():void;
        private function checkAllowed():void;
        private function checkComplete():void;
        public native function get sqlConnection():SQLConnection;
        public native function set sqlConnection(value:SQLConnection):void;
        public native function get itemClass():Class;
        public native function set itemClass(value:Class):void;
        private native function get prepared():Boolean;
        private native function isSQLComplete(text:String):Boolean;
        private native function isExecuting():Boolean;
        private native function internalExecute(text:String, parameters:Object, textChanged:Boolean, prefetch:int, responder:Responder):void;
        private native function internalNext(prefetch:int, responder:Responder):void;
        private native function internalCancel():void;
        public native function getResult():SQLResult;
    }
}
