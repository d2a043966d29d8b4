// PTRRecord: a DNS pointer record, the name of an address.
package vexil.net.dns {
    public class PTRRecord extends ResourceRecord {
        private var _ptrdName:String = "";
        public function PTRRecord();
        public function get ptrdName():String;
        public function set ptrdName(value:String):void;
    }
}
