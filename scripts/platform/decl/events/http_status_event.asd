// HTTPStatusEvent: the status code of an HTTP response, with the response's URL and headers.
package vexil.events {
    [index(319)]
    public class HTTPStatusEvent extends Event {
        public static const HTTP_STATUS:String = "httpStatus";
        [API(661)] public static const HTTP_RESPONSE_STATUS:String = "httpResponseStatus";

        private var m_status:int;
        private var m_responseHeaders:Array;
        private var m_responseUrl:String;
        private var m_redirected:Boolean;

        public function HTTPStatusEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, status:int = 0, redirected:Boolean = false);
        public function get status():int = field_get(m_status);
        [API(661)] public function get responseURL():String = field_get(m_responseUrl);
        [API(661)] public function set responseURL(value:String):void = field_set(m_responseUrl);
        [API(661)] public function get responseHeaders():Array = field_get(m_responseHeaders);
        [API(661)] public function set responseHeaders(value:Array):void = field_set(m_responseHeaders);
        [API(690)] public function get redirected():Boolean = field_get(m_redirected);
        [API(690)] public function set redirected(value:Boolean):void = field_set(m_redirected);
        override public function clone():Event;
        override public function toString():String
            = event_toString("HTTPStatusEvent", "type", "bubbles", "cancelable", "eventPhase", "status",
                "redirected", "responseURL");
    }
}
