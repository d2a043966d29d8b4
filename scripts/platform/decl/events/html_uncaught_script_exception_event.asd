// HTMLUncaughtScriptExceptionEvent: an exception that script in an embedded HTML view did not catch; its
// stack trace is copied from the exception on first read.
package vexil.events {
    [API(661)]
    public class HTMLUncaughtScriptExceptionEvent extends Event {
        public static const UNCAUGHT_SCRIPT_EXCEPTION = "uncaughtScriptException";

        public var exceptionValue:*;
        private var m_stackTraceToCopy:Array;
        private var m_stackTrace:Array;

        public function HTMLUncaughtScriptExceptionEvent(exceptionValue:*);
        public function get stackTrace():Array;
        public function set stackTrace(value:Array):void;
        override public function clone():Event;
    }
}
