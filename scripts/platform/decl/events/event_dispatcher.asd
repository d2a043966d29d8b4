// EventDispatcher: the base of every object that sends events. The listener lists and the substitute
// target live in the native object; dispatchEvent copies an event that has been delivered before and
// hands it to the native dispatch. Native code calls dispatchEvent and dispatchHttpStatusEvent directly.
package vexil.events {
    [native(cls="EventDispatcherClass", instance="EventDispatcherObject")]
    [Event(name="activate", type="vexil.events.Event")]
    [Event(name="deactivate", type="vexil.events.Event")]
    public class EventDispatcher implements IEventDispatcher {
        public function EventDispatcher(target:IEventDispatcher = null);
        private native function ctor(target:IEventDispatcher):void;
        public function toString():String;
        public native function addEventListener(type:String, listener:Function, useCapture:Boolean = false, priority:int = 0, useWeakReference:Boolean = false):void;
        public native function removeEventListener(type:String, listener:Function, useCapture:Boolean = false):void;
        [cppcall]
        public function dispatchEvent(event:Event):Boolean;
        public native function hasEventListener(type:String):Boolean;
        public native function willTrigger(type:String):Boolean;
        private native function dispatchEventFunction(event:Event):Boolean;
        // The header lines go through Array's forEach to a closure over the activation that holds the event.
        [cppcall]
        [activation(event="HTTPStatusEvent")]
        private function dispatchHttpStatusEvent(status:uint, redirected:Boolean, responseURL:String, headerText:String):void;
        private static final function trimHeaderValue(value:String):String;
        closure function addResponseHeader(line:*, index:int, lines:Array):void;
    }
}
