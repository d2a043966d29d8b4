// SyncEvent: the list of changes of a remote shared object after a synchronisation.
package vexil.events {
    [index(331)]
    public class SyncEvent extends Event {
        public static const SYNC:String = "sync";

        private var m_changeList:Array;

        public function SyncEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, changeList:Array = null)
            = event_ctor(super(type, bubbles, cancelable), m_changeList = changeList);
        public function get changeList():Array = field_get(m_changeList);
        public function set changeList(value:Array):void = field_set(m_changeList);
        override public function clone():Event
            = event_clone(SyncEvent, get type, get bubbles, get cancelable, m_changeList);
        override public function toString():String
            = event_toString("SyncEvent", "type", "bubbles", "cancelable", "eventPhase", "changeList");
    }
}
