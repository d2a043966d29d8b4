// ExtensionContext: the script face of a native extension. The extension, its function table, the
// disposed flag and the attached script value belong to the native object; the script half checks
// arguments, guards against use after disposal and wraps the extension directory in a File.
package vexil.external {
    import vexil.events.EventDispatcher;
    import vexil.filesystem.File;

    [native(cls="ExtensionContextClass", instance="ExtensionContextObject")]
    [API(669)]
    [Event(name="status", type="vexil.events.StatusEvent")]
    public final class ExtensionContext extends EventDispatcher {
        public static function createExtensionContext(extensionID:String, contextType:String):ExtensionContext;
        private static native function _createExtensionContext(extensionID:String, contextType:String):ExtensionContext;
        public static function getExtensionDirectory(extensionID:String):File;
        private static native function _getExtensionDirectory(extensionID:String):String;
        public function call(functionName:String, ...rest):Object;
        private native function _call(functionName:String, args:Array):Object;
        public function get actionScriptData():Object;
        public function set actionScriptData(data:Object):void;
        public native function dispose():void;
        internal native function _disposed():Boolean;
        internal native function getActionScriptData():Object;
        internal native function setActionScriptData(data:Object):void;
    }
}
