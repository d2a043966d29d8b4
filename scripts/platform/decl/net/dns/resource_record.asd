// ResourceRecord: the name and time to live that every DNS record has.
package vexil.net.dns {
    public class ResourceRecord {
        private var _name:String = "";
        private var _ttl:int = 0;
        public function ResourceRecord();
        public function get name():String;
        public function set name(value:String):void;
        public function get ttl():int;
        public function set ttl(value:int):void;
    }
}
