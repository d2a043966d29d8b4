// RemoteNotifierSubscribeOptions: the notification styles a subscription asks for. The constructor
// sets an empty list.
package vexil.notifications {
    [native(cls="RemoteNotifierSubscribeOptionsClass", instance="RemoteNotifierSubscribeOptionsObject")]
    [API(683)]
    public final class RemoteNotifierSubscribeOptions {
        public function RemoteNotifierSubscribeOptions() = event_ctor(super(), set notificationStyles = null);
        public native function get notificationStyles():Vector.<String>;
        public native function set notificationStyles(value:Vector.<String>):void;
    }
}
