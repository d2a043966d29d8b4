// URLVariables: the name/value pairs of a query string as dynamic properties, with the decoder and the
// encoder of that text.
package vexil.net {
    public dynamic class URLVariables {
        public function URLVariables(source:String = null);
        public function decode(source:String):void;
        public function toString():String;
        private function _unescape(value:String):String;
    }
}
