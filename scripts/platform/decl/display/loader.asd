// The container that loads one piece of external content (from a URL, bytes or a file promise) and shows it
// as its only child. The loading is native; the script side completes the loading context, copies its
// parameters, refuses the child-list operations, and reads a file promise's stream into the native in chunks.
package vexil.display {
    import vexil.events.Event;
    import vexil.events.IOErrorEvent;
    import vexil.events.IEventDispatcher;
    import vexil.events.UncaughtErrorEvents;
    import vexil.net.URLRequest;
    import vexil.system.LoaderContext;
    import vexil.system.ApplicationDomain;
    import vexil.system.SecurityDomain;
    import vexil.utils.ByteArray;
    import vexil.utils.IDataInput;
    import vexil.desktop.IFilePromise;

    [native(cls="LoaderClass", instance="LoaderObject")]
    public class Loader extends DisplayObjectContainer {
        private static function cloneParams(lc:LoaderContext):void;
        private static const kStreamError:uint = 2032;
        private static const kNullPointerError:uint = 2007;

        public function load(request:URLRequest, context:LoaderContext = null):void;
        private native function _getJPEGLoaderContextdeblockingfilter(context:Object):Number;
        private function _buildLoaderContext(context:LoaderContext):LoaderContext;
        public function loadBytes(bytes:ByteArray, context:LoaderContext = null):void;
        private native function _loadBytes(bytes:ByteArray, checkPolicyFile:Boolean, applicationDomain:ApplicationDomain, securityDomain:SecurityDomain, requestedContentParent:DisplayObjectContainer, parameters:Object, deblockingFilter:Number, allowCodeImport:Boolean, imageDecodingPolicy:String):void;
        public function close():void;
        public function unload():void;
        [API(662)] [Version("10")]
        public function unloadAndStop(gc:Boolean = true):void;
        private native function _unload(halt:Boolean, gc:Boolean):void;
        private native function _close():void;
        public native function get content():DisplayObject;
        public native function get contentLoaderInfo():LoaderInfo;

        // Refused: the loaded content is the only child.
        [Inspectable(environment="none")]
        override public function addChild(child:DisplayObject):DisplayObject = refuse(2069);
        [Inspectable(environment="none")]
        override public function addChildAt(child:DisplayObject, index:int):DisplayObject = refuse(2069);
        [Inspectable(environment="none")]
        override public function removeChild(child:DisplayObject):DisplayObject = refuse(2069);
        [Inspectable(environment="none")]
        override public function removeChildAt(index:int):DisplayObject = refuse(2069);
        [Inspectable(environment="none")]
        override public function setChildIndex(child:DisplayObject, index:int):void = refuse(2069);

        [API(667)] [Version("10.1")]
        public function get uncaughtErrorEvents():UncaughtErrorEvents;
        private native function _getUncaughtErrorEvents():UncaughtErrorEvents;
        private native function _setUncaughtErrorEvents(value:UncaughtErrorEvents):void;
        private native function _load(request:URLRequest, checkPolicyFile:Boolean, applicationDomain:ApplicationDomain, securityDomain:SecurityDomain, requestedContentParent:DisplayObjectContainer, parameters:Object, deblockingFilter:Number, allowCodeImport:Boolean, imageDecodingPolicy:String):void;

        // A file-promise load: the promise's stream, the promise as a dispatcher while an asynchronous one is
        // read, the transfer buffer of every chunk, and whether a promise load is running.
        private var _stream:IDataInput;
        private var _iED:IEventDispatcher;
        private var _ba:ByteArray;
        private var _isPromiseLoading:Boolean;
        [API(669)]
        public function loadFilePromise(promise:IFilePromise, context:LoaderContext = null):void;
        private function unregisterPromiseStreamListeners():void;
        private function onPromiseComplete(event:Event):void;
        private function promiseReadBytes():void;
        private function onPromiseProgress(event:Event):void;
        private function onPromiseClose(event:Event):void;
        private function onPromiseIOError(event:IOErrorEvent):void;
        private native function _loadFilePromiseStart(checkPolicyFile:Boolean, applicationDomain:ApplicationDomain, securityDomain:SecurityDomain, requestedContentParent:DisplayObjectContainer, parameters:Object, deblockingFilter:Number, allowCodeImport:Boolean):void;
        private native function _promiseLoadCompleted():void;
        private native function _promiseLoadClose():void;
        private native function _promiseLoadProgress(bytes:ByteArray):void;
        private native function _dispatchIOErrorEvent(errorID:int):void;
    }
}
