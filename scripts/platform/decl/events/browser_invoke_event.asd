// BrowserInvokeEvent: the application invoked from a browser page, with the page's arguments and
// security context.
package vexil.events {
    [API(661)]
    public class BrowserInvokeEvent extends Event {
        public static const BROWSER_INVOKE:String = "browserInvoke";

        private var m_arguments:Array;
        private var m_sandboxType:String;
        private var m_securityDomain:String;
        private var m_isHTTPS:Boolean;
        private var m_isUserEvent:Boolean;

        public function BrowserInvokeEvent(type:String, bubbles:Boolean, cancelable:Boolean, arguments:Array, sandboxType:String, securityDomain:String, isHTTPS:Boolean, isUserEvent:Boolean)
            = event_ctor(super(type, bubbles, cancelable), m_arguments = arguments, m_sandboxType = sandboxType,
                m_securityDomain = securityDomain, m_isHTTPS = isHTTPS, m_isUserEvent = isUserEvent);
        public function get arguments():Array = field_get(m_arguments);
        public function get sandboxType():String = field_get(m_sandboxType);
        public function get securityDomain():String = field_get(m_securityDomain);
        public function get isHTTPS():Boolean = field_get(m_isHTTPS);
        public function get isUserEvent():Boolean = field_get(m_isUserEvent);
        override public function clone():Event
            = event_clone(BrowserInvokeEvent, get type, get bubbles, get cancelable, m_arguments, m_sandboxType,
                m_securityDomain, m_isHTTPS, m_isUserEvent);
    }
}
