// fscommand: sends a command and its argument text to the host through the internal FSCommand class.
package vexil.system {
    public function fscommand(command:String, args:String = ""):void;

    [native(cls="FSCommandClass", construct="none")]
    internal final class FSCommand {
        public static native function _fscommand(command:String, args:String):void;
    }
}
