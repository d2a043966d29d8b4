// MXRecord: a DNS mail exchange record.
package vexil.net.dns {
    public class MXRecord extends ResourceRecord {
        private var _exchange:String = "";
        private var _preference:int = 0;
        public function MXRecord();
        public function get exchange():String;
        public function set exchange(value:String):void;
        public function get preference():int;
        public function set preference(value:int):void;
    }
}
