// MediaEvent: media chosen or captured by the user, as a promise of its data.
package vexil.events {
    import vexil.media.MediaPromise;

    [index(356)]
    [API(669)]
    public class MediaEvent extends Event {
        public static const COMPLETE:String = "complete";
        public static const SELECT:String = "select";

        private var m_data:MediaPromise;

        public function MediaEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, data:MediaPromise = null)
            = event_ctor(super(type, bubbles, cancelable), m_data = data);
        public function get data():MediaPromise = field_get(m_data);
        override public function clone():Event
            = event_clone(MediaEvent, get type, get bubbles, get cancelable, m_data);
        override public function toString():String
            = event_toString("MediaEvent", "type", "bubbles", "cancelable", "data");
    }
}
