// SQLUpdateEvent: a row of a table updated, inserted or deleted.
package vexil.events {
    [index(343)]
    [API(661)]
    public class SQLUpdateEvent extends Event {
        public static const UPDATE:String = "update";
        public static const INSERT:String = "insert";
        public static const DELETE:String = "delete";

        private var _table:String;
        private var _rowID:Number;

        public function SQLUpdateEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, table:String = null, rowID:Number = 0)
            = event_ctor(super(type, bubbles, cancelable), _table = table, _rowID = rowID);
        public function get table():String = field_get(_table);
        public function get rowID():Number = field_get(_rowID);
        override public function clone():Event
            = event_clone(SQLUpdateEvent, get type, get bubbles, get cancelable, get table, get rowID);
    }
}
