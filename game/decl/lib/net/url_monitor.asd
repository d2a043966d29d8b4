// The service monitor whose check sends an HTTP request to one URL and counts the service as available on an
// acceptable status code. Declared here; its bodies are still to come.
package tarro.net {
    import vexil.net.URLRequest;
    import vexil.net.URLStream;

    public dynamic class URLMonitor extends ServiceMonitor {
        private static const kNullPointerError:uint = 2007;
        private static var _initStatusCodes:Array;

        private var _acceptableStatusCodesOriginal:Array;
        private var _urlRequestOriginal:URLRequest;
        private var _urlStream:URLStream;
        private var _acceptableStatusCodes:Array;
        private var _urlRequest:URLRequest;

        public function URLMonitor(urlRequest:URLRequest, acceptableStatusCodes:Array = null);
        override protected function checkStatus():void;
        override public function toString():String;
        public function get urlRequest():URLRequest;
        public function get acceptableStatusCodes():Array;
        public function set acceptableStatusCodes(value:Array):void;
    }
}
