// MessageChannel: carries values from one worker to another, and MessageChannelState, its states.
// The queues and the state machine are native; listener registration goes to private natives.
package vexil.system {
    import vexil.events.EventDispatcher;

    [index(418)]
    [API(682)]
    public final class MessageChannelState {
        public static const OPEN:String = "open";
        public static const CLOSING:String = "closing";
        public static const CLOSED:String = "closed";
    }

    [native(cls="MessageChannelClass", instance="MessageChannelObject", construct="native")]
    [index(419)]
    [API(682)]
    [Event(name="channelState", type="vexil.events.Event")]
    [Event(name="channelMessage", type="vexil.events.Event")]
    public final class MessageChannel extends EventDispatcher {
        public native function send(arg:*, queueLimit:int = -1):void;
        public native function get messageAvailable():Boolean;
        public native function receive(blockUntilReceived:Boolean = false):*;
        public native function close():void;
        public native function get state():String;
        override public function addEventListener(type:String, listener:Function, useCapture:Boolean = false, priority:int = 0, useWeakReference:Boolean = false):void;
        override public function removeEventListener(type:String, listener:Function, useCapture:Boolean = false):void;
        override public function toString():String;
        private native function internalAddEventListener(type:String, listener:Function, useCapture:Boolean = false, priority:int = 0, useWeakReference:Boolean = false):void;
        private native function internalRemoveEventListener(type:String, listener:Function, useCapture:Boolean = false):void;
    }
}
