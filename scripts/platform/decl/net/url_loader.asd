// URLLoader: loads a response through its own URLStream and delivers the body as text, bytes or
// variables once the stream completes.
package vexil.net {
    import vexil.events.Event;
    import vexil.events.EventDispatcher;
    import vexil.events.ProgressEvent;

    [native(cls="URLLoaderClass", instance="URLLoaderObject")]
    [Event(name="httpResponseStatus", type="vexil.events.HTTPStatusEvent")]
    [Event(name="httpStatus", type="vexil.events.HTTPStatusEvent")]
    [Event(name="securityError", type="vexil.events.SecurityErrorEvent")]
    [Event(name="ioError", type="vexil.events.IOErrorEvent")]
    [Event(name="progress", type="vexil.events.ProgressEvent")]
    [Event(name="complete", type="vexil.events.Event")]
    [Event(name="open", type="vexil.events.Event")]
    public class URLLoader extends EventDispatcher {
        public var data:*;
        public var dataFormat:String = "text";
        public var bytesLoaded:uint = 0;
        public var bytesTotal:uint = 0;
        private var stream:URLStream;
        public function URLLoader(request:URLRequest = null);
        public function load(request:URLRequest):void;
        public function close():void;
        override public function addEventListener(type:String, listener:Function, useCapture:Boolean = false, priority:int = 0, useWeakReference:Boolean = false):void;
        private function redirectEvent(event:Event):void;
        private function onProgress(event:ProgressEvent):void;
        private function onComplete(event:Event):void;
    }
}
