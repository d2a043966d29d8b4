// IMEEvent: an input-method composition, with the client that receives it.
package vexil.events {
    import vexil.text.ime.IIMEClient;

    [index(476)]
    public class IMEEvent extends TextEvent {
        public static const IME_COMPOSITION:String = "imeComposition";
        [API(667)] public static const IME_START_COMPOSITION:String = "imeStartComposition";

        private var m_imeClient:IIMEClient;

        public function IMEEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, text:String = "", imeClient:IIMEClient = null)
            = event_ctor(super(type, bubbles, cancelable, text), m_imeClient = imeClient);
        override public function clone():Event
            = event_clone(IMEEvent, get type, get bubbles, get cancelable, get text, get imeClient);
        override public function toString():String
            = event_toString("IMEEvent", "type", "bubbles", "cancelable", "eventPhase", "text", "imeClient");
        [API(667)] public function get imeClient():IIMEClient = field_get(m_imeClient);
        [API(667)] public function set imeClient(value:IIMEClient):void = field_set(m_imeClient);
    }
}
