// NativeProcess: an operating-system process started by the application. Not supported here:
// starting always fails and every other member is inert.
package vexil.desktop {
    import vexil.events.EventDispatcher;
    import vexil.utils.IDataInput;
    import vexil.utils.IDataOutput;

    public class NativeProcess extends EventDispatcher {
        public static function get isSupported():Boolean = inert(false);
        public function start(info:NativeProcessStartupInfo):void;
        public function exit(force:Boolean = false):void = empty();
        public function closeInput():void = empty();
        public function get running():Boolean = inert(false);
        public function get standardOutput():IDataInput = inert(null);
        public function get standardError():IDataInput = inert(null);
        public function get standardInput():IDataOutput = inert(null);
    }
}
