// MXRecord: a DNS mail exchange record.
package vexil.net.dns {
    public class MXRecord extends ResourceRecord {
        private var _exchange:String = "";
        private var _preference:int = 0;
        public function MXRecord() = base_ctor();
        public function get exchange():String = field_get(_exchange);
        public function set exchange(value:String):void = field_set(_exchange);
        public function get preference():int = field_get(_preference);
        public function set preference(value:int):void = field_set(_preference);
    }
}
