// ProductManager: checks, launches, downloads and upgrades an installable product. download checks
// every path part against the allowed characters before it hands the location to the native.
package quarnel.utils {
    import vexil.events.EventDispatcher;

    [native(cls="ProductManagerClass", instance="ProductManagerObject")]
    [ExcludeClass]
    [Event(name="error", type="vexil.events.ErrorEvent")]
    [Event(name="verifyError", type="vexil.events.IOErrorEvent")]
    [Event(name="diskError", type="vexil.events.IOErrorEvent")]
    [Event(name="networkError", type="vexil.events.IOErrorEvent")]
    [Event(name="complete", type="vexil.events.Event")]
    [Event(name="cancel", type="vexil.events.Event")]
    public final class ProductManager extends EventDispatcher {
        public function ProductManager(name:String = null, shared:Boolean = false) = shell_ctor(ctor);
        private native function ctor(name:String, shared:Boolean):void;
        public native function get running():Boolean;
        public native function get installed():Boolean;
        public native function get installedVersion():String;
        public native function launch(parameters:String = null):Boolean;
        public function download(name:String = null, path:String = null, parts:Array = null):Boolean;
        private native function doDownload(name:String, location:String):Boolean;
        private function validate(text:String):String;
        public native function doSelfUpgrade(os:String):Boolean;
        [API(692)]
        public static native function get isAllowed():Boolean;
    }
}
