// URLRequest: one HTTP or file request, held by the native request object. The script half checks
// the method token, filters the user-agent header out of the header list and refuses negative idle
// timeouts before it calls the natives.
package vexil.net {
    [native(cls="URLRequestClass", instance="URLRequestObject")]
    public final class URLRequest {
        private static const kInvalidParamError:uint = 2004;
        public function URLRequest(url:String = null);
        public native function get url():String;
        public native function set url(value:String):void;
        public native function get data():Object;
        public native function set data(value:Object):void;
        public native function get method():String;
        public function set method(value:String):void;
        private native function setMethod(value:String):void;
        public native function get contentType():String;
        public native function set contentType(value:String):void;
        public native function get requestHeaders():Array;
        public function set requestHeaders(value:Array):void;
        private native function setRequestHeaders(value:Array):void;
        public native function get digest():String;
        public native function set digest(value:String):void;
        public native function get followRedirects():Boolean;
        public native function set followRedirects(value:Boolean):void;
        public native function get userAgent():String;
        public native function set userAgent(value:String):void;
        public native function get manageCookies():Boolean;
        public native function set manageCookies(value:Boolean):void;
        public native function get useCache():Boolean;
        public native function set useCache(value:Boolean):void;
        public native function get cacheResponse():Boolean;
        public native function set cacheResponse(value:Boolean):void;
        public native function get authenticate():Boolean;
        public native function set authenticate(value:Boolean):void;
        public native function get idleTimeout():Number;
        public function set idleTimeout(value:Number):void;
        private native function _SetIdleTimeout(value:Number):void;
        public native function useRedirectedURL(sourceRequest:URLRequest, wholeURL:Boolean = false, pattern:* = null, replace:String = null):void;
        private function filterRequestHeaders(item:*, index:int, array:Array):Boolean;
        private function shouldFilterHTTPHeader(header:String):Boolean;
    }
}
