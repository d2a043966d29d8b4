// PermissionManager: the state of one platform permission and the request for it.
package vexil.permissions {
    import vexil.events.EventDispatcher;

    [native(cls="PermissionManagerClass", instance="PermissionManagerObject", construct="native")]
    [Event(name="permissionStatus", type="vexil.events.PermissionEvent")]
    public final class PermissionManager extends EventDispatcher {
        public native function get resourceType():String;
        public native function get permissionStatus():String;
        public native function requestPermission():void;
    }
}
