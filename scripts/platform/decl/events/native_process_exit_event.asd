// NativeProcessExitEvent: a child process exiting, with its exit code.
package vexil.events {
    [Version("tarro2.0")]
    public class NativeProcessExitEvent extends Event {
        public static const EXIT:String = "exit";

        private var _exitCode:Number;

        public function NativeProcessExitEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, exitCode:Number = NaN);
        public function get exitCode():Number;
        public function set exitCode(value:Number):void;
        override public function clone():Event;
        override public function toString():String;
    }
}
