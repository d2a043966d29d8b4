// URLRequestHeader: one header line of a request.
package vexil.net {
    [index(141)]
    public final class URLRequestHeader {
        public var name:String;
        public var value:String;
        public function URLRequestHeader(name:String = "", value:String = "")
            = event_ctor(super(), name = name, value = value);
    }
}
