// RemoteNotifier: subscribes the application to remote notifications.
package vexil.notifications {
    import vexil.events.EventDispatcher;

    [native(cls="RemoteNotifierClass", instance="RemoteNotifierObject")]
    [API(683)]
    [Event(name="status", type="vexil.events.StatusEvent")]
    [Event(name="token", type="vexil.events.RemoteNotificationEvent")]
    [Event(name="notification", type="vexil.events.RemoteNotificationEvent")]
    public class RemoteNotifier extends EventDispatcher {
        public native function subscribe(options:RemoteNotifierSubscribeOptions = null):void;
        public native function unsubscribe():void;
        public static native function get supportedNotificationStyles():Vector.<String>;
    }
}
