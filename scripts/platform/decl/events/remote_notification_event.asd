// RemoteNotificationEvent: a remote notification's payload, or the device token of its registration.
package vexil.events {
    [API(683)]
    public final class RemoteNotificationEvent extends Event {
        public static const NOTIFICATION:String = "notification";
        public static const TOKEN:String = "token";

        private var m_data:Object;
        private var m_tokenId:String;

        public function RemoteNotificationEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, data:Object = null, tokenId:String = null);
        public function get data():Object;
        public function get tokenId():String;
    }
}
