// NativeProcess: an operating-system process started by the application. Not supported here:
// starting always fails and every other member is inert.
package vexil.desktop {
    import vexil.events.EventDispatcher;
    import vexil.utils.IDataInput;
    import vexil.utils.IDataOutput;

    public class NativeProcess extends EventDispatcher {
        public static function get isSupported():Boolean;
        public function start(info:NativeProcessStartupInfo):void;
        public function exit(force:Boolean = false):void;
        public function closeInput():void;
        public function get running():Boolean;
        public function get standardOutput():IDataInput;
        public function get standardError():IDataInput;
        public function get standardInput():IDataOutput;
    }
}
