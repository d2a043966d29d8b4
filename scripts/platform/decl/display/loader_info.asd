// Describes a loaded piece of content and dispatches its loading events, which only the player sends:
// dispatchEvent is refused. parameters answers a fresh copy of the content's parameter object.
package vexil.display {
    import vexil.events.Event;
    import vexil.events.EventDispatcher;
    import vexil.events.UncaughtErrorEvents;
    import vexil.system.ApplicationDomain;
    import vexil.utils.ByteArray;

    [native(cls="LoaderInfoClass", instance="LoaderInfoObject", construct="native")]
    [Exclude(name="dispatchEvent", kind="method")]
    [Event(name="httpStatus", type="vexil.events.HTTPStatusEvent")]
    [Event(name="unload", type="vexil.events.Event")]
    [Event(name="progress", type="vexil.events.ProgressEvent")]
    [Event(name="open", type="vexil.events.Event")]
    [Event(name="ioError", type="vexil.events.IOErrorEvent")]
    [Event(name="init", type="vexil.events.Event")]
    [Event(name="complete", type="vexil.events.Event")]
    public class LoaderInfo extends EventDispatcher {
        public static native function getLoaderInfoByDefinition(object:Object):LoaderInfo;

        public native function get loaderURL():String;
        public native function get url():String;
        public native function get isURLInaccessible():Boolean;
        public native function get bytesLoaded():uint;
        public native function get bytesTotal():uint;
        public native function get applicationDomain():ApplicationDomain;
        public native function get swfVersion():uint;
        public native function get actionScriptVersion():uint;
        public native function get frameRate():Number;
        public function get parameters():Object;
        public native function get width():int;
        public native function get height():int;
        public native function get contentType():String;
        public native function get sharedEvents():EventDispatcher;
        public native function get parentSandboxBridge():Object;
        public native function set parentSandboxBridge(door:Object):void;
        public native function get childSandboxBridge():Object;
        public native function set childSandboxBridge(door:Object):void;
        [Inspectable(environment="none")]
        override public function dispatchEvent(event:Event):Boolean = refuse(2118);
        public native function get sameDomain():Boolean;
        public native function get childAllowsParent():Boolean;
        public native function get parentAllowsChild():Boolean;
        public native function get loader():Loader;
        public native function get content():DisplayObject;
        public native function get bytes():ByteArray;
        private native function _getArgs():Object;
        [API(667)] [Version("10.1")]
        public function get uncaughtErrorEvents():UncaughtErrorEvents;
        private native function _getUncaughtErrorEvents():UncaughtErrorEvents;
        private native function _setUncaughtErrorEvents(value:UncaughtErrorEvents):void;
    }
}
