// InvokeEvent: the application invoked by the system, with the current directory and the arguments.
package vexil.events {
    import vexil.filesystem.File;

    [index(339)]
    [API(661)]
    public class InvokeEvent extends Event {
        public static const INVOKE:String = "invoke";

        private var m_dir:File;
        private var m_argv:Array;
        private var m_reason:String;

        public function InvokeEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, currentDirectory:File = null, arguments:Array = null, reason:String = "standard");
        public function get currentDirectory():File;
        public function get arguments():Array;
        [API(664)] public function get reason():String;
        override public function clone():Event;
    }
}
