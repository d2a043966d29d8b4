// NativeProcessExitEvent: a child process exiting, with its exit code.
package vexil.events {
    [Version("tarro2.0")]
    public class NativeProcessExitEvent extends Event {
        public static const EXIT:String = "exit";

        private var _exitCode:Number;

        public function NativeProcessExitEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, exitCode:Number = NaN)
            = event_ctor(super(type, bubbles, cancelable), set exitCode = exitCode);
        public function get exitCode():Number = field_get(_exitCode);
        public function set exitCode(value:Number):void = field_set(_exitCode);
        override public function clone():Event
            = event_clone(NativeProcessExitEvent, get type, get bubbles, get cancelable, get exitCode);
        override public function toString():String
            = event_toString("NativeProcessExitEvent", "type", "bubbles", "cancelable", "exitCode");
    }
}
