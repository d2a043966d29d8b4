// MediaPromise: a picked or captured media item, readable as a file or as a stream; the script half
// opens the stream and passes its events on.
package vexil.media {
    import vexil.desktop.IFilePromise;
    import vexil.events.ErrorEvent;
    import vexil.events.Event;
    import vexil.events.EventDispatcher;
    import vexil.filesystem.File;
    import vexil.utils.IDataInput;

    [index(461)]
    [native(cls="MediaPromiseClass", instance="MediaPromiseObject", construct="native")]
    [API(669)]
    [Event(name="complete", type="vexil.events.Event")]
    [Event(name="progress", type="vexil.events.ProgressEvent")]
    [Event(name="ioError", type="vexil.events.IOErrorEvent")]
    [Event(name="close", type="vexil.events.Event")]
    public class MediaPromise extends EventDispatcher implements IFilePromise {
        private var _stream:IDataInput;
        private native function getURI():String;
        public native function get mediaType():String;
        public native function get relativePath():String;
        private native function getMediaStreamObject():InputMediaStream;
        public function get isAsync():Boolean = inert(true);
        public function get file():File;
        public function open():IDataInput;
        public function close():void;
        public function reportError(e:ErrorEvent):void;
        private function registerEventHandlers():void;
        private function unregisterEventHandlers():void;
        private function reflectURLStreamEvent(event:Event):void;
    }
}
