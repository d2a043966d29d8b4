// NotificationType: how urgently the application asks for the user's attention.
package vexil.desktop {
    public final class NotificationType {
        public static const INFORMATIONAL:String = "informational";
        public static const CRITICAL:String = "critical";
    }
}
