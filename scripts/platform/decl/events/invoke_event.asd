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

        public function InvokeEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, currentDirectory:File = null, arguments:Array = null, reason:String = "standard")
            = event_ctor(super(type, bubbles, cancelable), m_dir = currentDirectory, m_argv = arguments,
                m_reason = reason);
        public function get currentDirectory():File = field_get(m_dir);
        public function get arguments():Array = field_get(m_argv);
        [API(664)] public function get reason():String = field_get(m_reason);
        override public function clone():Event
            = event_clone(InvokeEvent, get type, get bubbles, get cancelable, m_dir, m_argv, m_reason);
    }
}
