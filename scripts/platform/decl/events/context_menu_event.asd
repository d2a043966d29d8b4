// ContextMenuEvent: a context menu opening or one of its items chosen.
package vexil.events {
    import vexil.display.InteractiveObject;

    public class ContextMenuEvent extends Event {
        public static const MENU_ITEM_SELECT:String = "menuItemSelect";
        public static const MENU_SELECT:String = "menuSelect";

        private var m_mouseTarget:InteractiveObject;
        private var m_contextMenuOwner:InteractiveObject;
        private var m_isMouseTargetInaccessible:Boolean;

        public function ContextMenuEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, mouseTarget:InteractiveObject = null, contextMenuOwner:InteractiveObject = null)
            = event_ctor(super(type, bubbles, cancelable), m_mouseTarget = mouseTarget, m_contextMenuOwner = contextMenuOwner);
        override public function clone():Event
            = event_clone(ContextMenuEvent, get type, get bubbles, get cancelable, m_mouseTarget, m_contextMenuOwner);
        override public function toString():String
            = event_toString("ContextMenuEvent", "type", "bubbles", "cancelable", "eventPhase", "mouseTarget",
                "contextMenuOwner");
        public function get mouseTarget():InteractiveObject = field_get(m_mouseTarget);
        public function set mouseTarget(value:InteractiveObject):void = field_set(m_mouseTarget);
        public function get contextMenuOwner():InteractiveObject = field_get(m_contextMenuOwner);
        public function set contextMenuOwner(value:InteractiveObject):void = field_set(m_contextMenuOwner);
        [API(662)] public function get isMouseTargetInaccessible():Boolean = field_get(m_isMouseTargetInaccessible);
        [API(662)] public function set isMouseTargetInaccessible(value:Boolean):void = field_set(m_isMouseTargetInaccessible);
    }
}
