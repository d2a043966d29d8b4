// The service monitor whose check sends an HTTP request to one URL and counts the service as available on an
// acceptable status code; the stream's listeners (the closures cool and uncool) report each result and close
// the stream, so no body is ever read.
package tarro.net {
    uses name vexil.net.URLRequest;
    uses name vexil.net.URLStream;
    uses name concat;
    uses name load;
    uses name url;
    uses name method;
    uses name contentType;
    uses name data;
    uses name followRedirects;
    uses name authenticate;
    uses name cacheResponse;
    uses name idleTimeout;
    uses name manageCookies;
    uses name requestHeaders;
    uses name userAgent;
    uses name useCache;
    uses name hasOwnProperty;
    uses name available;
    uses name addEventListener;
    uses name close;
    uses name status;
    uses name indexOf;
    uses name vexil.errors.IOError;
    uses string httpResponseStatus = "httpResponseStatus";
    uses string securityError = "securityError";
    uses string ioError = "ioError";
    uses string idleTimeoutText = "idleTimeout";
    uses string methodText = "[URLMonitor method=\"";
    uses string urlText = "\" url=\"";
    uses string availableText = "\" available=\"";
    uses string plainText = "[URLMonitor available=\"";
    uses string trueValue = "true";
    uses string falseValue = "false";
    uses string endText = "\"]";
    import vexil.events.Event;
    import vexil.events.HTTPStatusEvent;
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

        static function $cinit():void;
        public function URLMonitor(urlRequest:URLRequest, acceptableStatusCodes:Array = null);
        override protected function checkStatus():void;
        override public function toString():String;
        public function get urlRequest():URLRequest;
        public function get acceptableStatusCodes():Array;
        public function set acceptableStatusCodes(value:Array):void;
        // The stream's listeners, made for this monitor by its constructor.
        closure function cool(event:HTTPStatusEvent):void;
        closure function uncool(event:Event):void;
    }
}
