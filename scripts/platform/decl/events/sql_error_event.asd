// SQLErrorEvent: a database operation failed; the event's text and id are the error's message and id.
package vexil.events {
    import vexil.errors.SQLError;

    [index(502)]
    [API(661)]
    public class SQLErrorEvent extends ErrorEvent {
        public static const ERROR:String = "error";

        private var _error:SQLError;

        public function SQLErrorEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, error:SQLError = null);
        public function get error():SQLError = field_get(_error);
        override public function clone():Event
            = event_clone(SQLErrorEvent, get type, get bubbles, get cancelable, get error);
        override public function toString():String
            = event_toString("SQLErrorEvent", "type", "bubbles", "cancelable", "error");
    }
}
