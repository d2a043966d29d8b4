// FullScreenEvent: the stage entering or leaving full-screen mode.
package vexil.events {
    [index(471)]
    public class FullScreenEvent extends ActivityEvent {
        public static const FULL_SCREEN:String = "fullScreen";
        public static const FULL_SCREEN_INTERACTIVE_ACCEPTED:String = "fullScreenInteractiveAccepted";

        private var m_fullScreen:Boolean;
        private var m_interactive:Boolean;

        public function FullScreenEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, fullScreen:Boolean = false, interactive:Boolean = false)
            = event_ctor(super(type, bubbles, cancelable, false), m_fullScreen = fullScreen, m_interactive = interactive);
        override public function clone():Event
            = event_clone(FullScreenEvent, get type, get bubbles, get cancelable, get fullScreen, get interactive);
        override public function toString():String
            = event_toString("FullScreenEvent", "type", "bubbles", "cancelable", "eventPhase", "fullScreen", "interactive");
        public function get fullScreen():Boolean = field_get(m_fullScreen);
        [API(680)] public function get interactive():Boolean = field_get(m_interactive);
    }
}
