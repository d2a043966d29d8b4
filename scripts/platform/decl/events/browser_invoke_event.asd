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

        public function BrowserInvokeEvent(type:String, bubbles:Boolean, cancelable:Boolean, arguments:Array, sandboxType:String, securityDomain:String, isHTTPS:Boolean, isUserEvent:Boolean);
        public function get arguments():Array;
        public function get sandboxType():String;
        public function get securityDomain():String;
        public function get isHTTPS():Boolean;
        public function get isUserEvent():Boolean;
        override public function clone():Event;
    }
}
