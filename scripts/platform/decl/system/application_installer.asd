// ApplicationInstaller: installs the application; the strings and the icon are held for the natives.
package vexil.system {
    import vexil.events.EventDispatcher;
    import vexil.utils.ByteArray;

    [native(cls="ApplicationInstallerClass", instance="ApplicationInstallerObject", construct="native")]
    [API(686)]
    [ExcludeClass]
    public final class ApplicationInstaller extends EventDispatcher {
        private var _strings:XML;
        private var _icon:ByteArray;

        public native function install(mode:String = "install_with_shortcuts"):void;
        public native function get isInstalled():Boolean;
        public static native function stringsDigest(strings:XML):String;
        public static native function iconDigest(icon:ByteArray):String;
    }
}
