// ResourceRecord: the name and time to live that every DNS record has.
package vexil.net.dns {
    public class ResourceRecord {
        private var _name:String = "";
        private var _ttl:int = 0;
        public function ResourceRecord() = base_ctor();
        public function get name():String = field_get(_name);
        public function set name(value:String):void = field_set(_name);
        public function get ttl():int = field_get(_ttl);
        public function set ttl(value:int):void = field_set(_ttl);
    }
}
