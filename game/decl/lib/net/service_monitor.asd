// A monitor of a network service: one Boolean, checked on start, on each poll and on network changes, and
// announced with status events. Declared in the base's virtual order. A web page's constructor function can
// be made a subclass: its prototype forwards to a monitor kept in each object's __monitor__.
package tarro.net {
    uses name vexil.utils.Timer;
    uses name vexil.events.StatusEvent;
    uses name vexil.desktop.NativeApplication;
    uses name nativeApplication;
    uses name Date;
    uses name time;
    uses name delay;
    uses name addEventListener;
    uses name removeEventListener;
    uses name dispatchEvent;
    uses name checkStatus;
    uses name toString;
    uses name prototype;
    uses name start;
    uses name stop;
    uses name willTrigger;
    uses name hasEventListener;
    uses name setAvailable;
    uses name getAvailable;
    uses name initServiceMonitor;
    uses name __monitor__;
    uses name apply;
    uses string forwardedToString = "_toString";
    uses string timer = "timer";
    uses string networkChange = "networkChange";
    uses string status = "status";
    uses string serviceAvailable = "Service.available";
    uses string serviceUnavailable = "Service.unavailable";
    uses string monitorText = "[ServiceMonitor available=\"";
    uses string trueText = "true";
    uses string falseText = "false";
    uses string closeText = "\"]";
    import vexil.events.Event;
    import vexil.events.EventDispatcher;
    import vexil.events.TimerEvent;
    import vexil.utils.Timer;

    public dynamic class ServiceMonitor extends EventDispatcher {
        private static const kInvalidParamError:uint = 2004;
        private static const kDelayRangeError:uint = 2066;

        private var _running:Boolean;
        private var _delay:Number = 0;
        private var _timer:Timer;
        private var _available:Boolean;
        private var _specializer:Object;
        private var _notifyRegardless:Boolean;
        private var _statusTime:Date;

        public function ServiceMonitor();
        public function stop():void;
        public function get pollInterval():Number;
        public function set pollInterval(value:Number):void;
        public function get available():Boolean;
        public function set available(value:Boolean):void;
        private function _toString():String;
        public function get lastStatusUpdate():Date;
        protected function checkStatus():void;
        private function onNetworkChange(event:Event):void;
        public function start():void;
        private function onTimer(event:TimerEvent):void;
        public function get running():Boolean;
        override public function toString():String;

        public static function makeJavascriptSubclass(constructorFunction:Object):void;
        [activation(name="String")]
        private static function makeForwarder(name:String):Function;
        private static function _initServiceMonitor(specializer:Object):ServiceMonitor;
        // The members a web-page prototype receives: a forwarder of one monitor member (its name in the
        // activation of makeForwarder), and the available accessors and the monitor's set-up.
        closure function forwarder(...rest):*;
        closure function setAvailable(value:Boolean):void;
        closure function getAvailable():Boolean;
        closure function initServiceMonitor():*;
    }
}
