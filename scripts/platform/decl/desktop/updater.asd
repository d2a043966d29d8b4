// Updater: updates the installed application. Not supported here: update always fails.
package vexil.desktop {
    import vexil.filesystem.File;

    public final class Updater {
        public static function get isSupported():Boolean = inert(false);
        public function update(airFile:File, version:String):void;
    }
}
