// FilePromiseWrapper: the object around a script file promise through which the native side pulls
// the promised file's data. It forwards the data source's events of an asynchronous promise to the
// natives.
package vexil.desktop {
    import vexil.events.ErrorEvent;
    import vexil.events.Event;
    import vexil.events.HTTPStatusEvent;
    import vexil.events.IEventDispatcher;
    import vexil.events.IOErrorEvent;
    import vexil.events.ProgressEvent;
    import vexil.events.SecurityErrorEvent;
    import vexil.utils.IDataInput;

    [native(cls="FilePromiseWrapperClass", instance="FilePromiseWrapperObject")]
    internal class FilePromiseWrapper {
        private var _filePromise:IFilePromise;
        private var _dataSource:IDataInput;

        public function FilePromiseWrapper(promise:IFilePromise);
        public function get filePromise():IFilePromise = field_get(_filePromise);
        public function relativePath():String;
        public function isAsync():Boolean;
        public function reportError(e:ErrorEvent):void;
        public function open():IDataInput;
        public function close():void;
        private function registerEventHandlers(dispatcher:IEventDispatcher):void;
        private function unregisterEventHandlers(dispatcher:IEventDispatcher):void;
        private function onDataSourceEvent(event:Event):void;
        private function onDataSourceProgress(event:ProgressEvent):void;
        private function onDataSourceIOError(event:IOErrorEvent):void;
        private function onDataSourceSecurityError(event:SecurityErrorEvent):void;
        private function onHTTPStatus(event:HTTPStatusEvent):void;
        private native function nativeInitMethodClosures(open:Function, close:Function, reportError:Function, relativePath:Function, isAsync:Function):void;
        private native function nativeOnDataSourceEvent(type:String):void;
        private native function nativeOnDataSourceProgress(bytesLoaded:int, bytesTotal:int):void;
        private native function nativeOnDataSourceIOError(text:String, errorID:int, event:ErrorEvent):void;
        private native function nativeOnDataSourceSecurityError(text:String, errorID:int, event:ErrorEvent):void;
        private native function nativeOnHTTPStatus(status:int, event:Event):void;
    }
}
