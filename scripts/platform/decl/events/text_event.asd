// TextEvent: text typed into a text field or a link activated in one; the base of the error, data and
// input-method events. The native object may carry a text-input record, which clone copies.
package vexil.events {
    [index(313)]
    [native(cls="TextEventClass", instance="TextEventObject")]
    public class TextEvent extends Event {
        public static const LINK:String = "link";
        public static const TEXT_INPUT:String = "textInput";

        private var m_text:String;

        public function TextEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, text:String = "")
            = event_ctor(super(type, bubbles, cancelable), m_text = text);
        override public function clone():Event;
        override public function toString():String
            = event_toString("TextEvent", "type", "bubbles", "cancelable", "eventPhase", "text");
        public function get text():String = field_get(m_text);
        public function set text(value:String):void = field_set(m_text);
        private native function copyNativeData(event:TextEvent):void;
    }
}
