// InvokeEventReason: why the application was invoked.
package vexil.desktop {
    public final class InvokeEventReason {
        public static const LOGIN:String = "login";
        public static const NOTIFICATION:String = "notification";
        public static const OPEN_URL:String = "openUrl";
        public static const STANDARD:String = "standard";
    }
}
