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

        public function SQLUpdateEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, table:String = null, rowID:Number = 0);
        public function get table():String;
        public function get rowID():Number;
        override public function clone():Event;
    }
}
