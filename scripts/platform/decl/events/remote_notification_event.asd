// RemoteNotificationEvent: a remote notification's payload, or the device token of its registration.
package vexil.events {
    [API(683)]
    public final class RemoteNotificationEvent extends Event {
        public static const NOTIFICATION:String = "notification";
        public static const TOKEN:String = "token";

        private var m_data:Object;
        private var m_tokenId:String;

        public function RemoteNotificationEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, data:Object = null, tokenId:String = null)
            = event_ctor(super(type, bubbles, cancelable), m_data = data, m_tokenId = tokenId);
        public function get data():Object = field_get(m_data);
        public function get tokenId():String = field_get(m_tokenId);
    }
}
