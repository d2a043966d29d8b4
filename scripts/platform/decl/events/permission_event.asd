// PermissionEvent: the answer to a permission request.
package vexil.events {
    [index(361)]
    public final class PermissionEvent extends Event {
        public static const PERMISSION_STATUS:String = "permissionStatus";

        private var m_status:String;

        public function PermissionEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, status:String = "denied")
            = event_ctor(super(type, bubbles, cancelable), m_status = status);
        public function get status():String = field_get(m_status);
        override public function clone():Event
            = event_clone(PermissionEvent, get type, get bubbles, get cancelable, m_status);
        override public function toString():String
            = event_toString("PermissionEvent", "type", "bubbles", "cancelable", "status");
    }
}
