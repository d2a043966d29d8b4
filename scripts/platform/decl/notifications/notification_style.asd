// NotificationStyle: the styles of a remote notification.
package vexil.notifications {
    [API(683)]
    public final class NotificationStyle {
        public static const ALERT:String = "alert";
        public static const SOUND:String = "sound";
        public static const BADGE:String = "badge";
    }
}
