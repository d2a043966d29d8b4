// Worker: a separate script environment started from a bytecode block, and WorkerState, its states.
// Shared properties, state and listener registration go to private natives; the current worker is
// stored by the runtime when it creates the class object.
package vexil.system {
    import vexil.events.EventDispatcher;
    import vexil.utils.ByteArray;

    [API(682)]
    public final class WorkerState {
        public static const NEW:String = "new";
        public static const RUNNING:String = "running";
        public static const TERMINATED:String = "terminated";
    }

    [native(cls="WorkerClass", instance="WorkerObject", construct="native")]
    [index(408)]
    [API(682)]
    [Event(name="workerState", type="vexil.events.Event")]
    public final class Worker extends EventDispatcher {
        private var _byteCode:ByteArray;
        private static var _current:Worker;

        public static function get current():Worker;
        public static native function get isSupported():Boolean;
        public native function createMessageChannel(receiver:Worker):MessageChannel;
        public native function start():void;
        public native function terminate():Boolean;
        public function setSharedProperty(key:String, value:*):void;
        private native function internalSetSharedProperty(key:String, value:*):void;
        public function getSharedProperty(key:String):*;
        private native function internalGetSharedProperty(key:String):*;
        public native function get isPrimordial():Boolean;
        public function get state():String;
        private native function internalGetState():String;
        override public function addEventListener(type:String, listener:Function, useCapture:Boolean = false, priority:int = 0, useWeakReference:Boolean = false):void;
        private native function internalAddEventListener(type:String, listener:Function, useCapture:Boolean, priority:int, useWeakReference:Boolean):void;
        override public function removeEventListener(type:String, listener:Function, useCapture:Boolean = false):void;
        private native function internalRemoveEventListener(type:String, listener:Function, useCapture:Boolean):void;
    }
}
