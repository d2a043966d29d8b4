// PTRRecord: a DNS pointer record, the name of an address.
package vexil.net.dns {
    public class PTRRecord extends ResourceRecord {
        private var _ptrdName:String = "";
        public function PTRRecord() = base_ctor();
        public function get ptrdName():String = field_get(_ptrdName);
        public function set ptrdName(value:String):void = field_set(_ptrdName);
    }
}
