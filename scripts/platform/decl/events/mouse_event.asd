// MouseEvent: a pointer event of the mouse or of emulated mouse input. The local coordinates and the
// movement live in the native object; the stage coordinates are computed from the local ones on demand.
package vexil.events {
    import vexil.display.InteractiveObject;

    [native(cls="MouseEventClass", instance="MouseEventObject")]
    public class MouseEvent extends Event {
        public static const CLICK:String = "click";
        public static const DOUBLE_CLICK:String = "doubleClick";
        public static const MOUSE_DOWN:String = "mouseDown";
        public static const MOUSE_MOVE:String = "mouseMove";
        public static const MOUSE_OUT:String = "mouseOut";
        public static const MOUSE_OVER:String = "mouseOver";
        public static const MOUSE_UP:String = "mouseUp";
        public static const RELEASE_OUTSIDE:String = "releaseOutside";
        public static const MOUSE_WHEEL:String = "mouseWheel";
        public static const ROLL_OUT:String = "rollOut";
        public static const ROLL_OVER:String = "rollOver";
        public static const MIDDLE_CLICK:String = "middleClick";
        public static const MIDDLE_MOUSE_DOWN:String = "middleMouseDown";
        public static const MIDDLE_MOUSE_UP:String = "middleMouseUp";
        public static const RIGHT_CLICK:String = "rightClick";
        public static const RIGHT_MOUSE_DOWN:String = "rightMouseDown";
        public static const RIGHT_MOUSE_UP:String = "rightMouseUp";
        public static const CONTEXT_MENU:String = "contextMenu";

        private var m_relatedObject:InteractiveObject;
        private var m_ctrlKey:Boolean;
        private var m_altKey:Boolean;
        private var m_shiftKey:Boolean;
        private var m_buttonDown:Boolean;
        private var m_delta:int;
        private var m_isRelatedObjectInaccessible:Boolean;
        private var m_commandKey:Boolean;
        private var m_controlKey:Boolean;
        private var m_clickCount:int;

        public function MouseEvent(type:String, bubbles:Boolean = true, cancelable:Boolean = false, localX:Number = undefined, localY:Number = undefined, relatedObject:InteractiveObject = null, ctrlKey:Boolean = false, altKey:Boolean = false, shiftKey:Boolean = false, buttonDown:Boolean = false, delta:int = 0, commandKey:Boolean = false, controlKey:Boolean = false, clickCount:int = 0)
            = event_ctor(super(type, bubbles, cancelable), set localX = localX, set localY = localY,
                m_relatedObject = relatedObject, m_ctrlKey = ctrlKey, m_altKey = altKey, m_shiftKey = shiftKey,
                m_buttonDown = buttonDown, m_delta = delta, m_commandKey = commandKey, m_controlKey = controlKey,
                m_clickCount = clickCount);
        override public function clone():Event
            = event_clone(MouseEvent, get type, get bubbles, get cancelable,
                get localX, get localY, m_relatedObject, m_ctrlKey, m_altKey, m_shiftKey, m_buttonDown, m_delta,
                m_commandKey, m_controlKey, m_clickCount);
        override public function toString():String
            = event_toString("MouseEvent", "type", "bubbles", "cancelable", "eventPhase", "localX", "localY",
                "stageX", "stageY", "relatedObject", "ctrlKey", "altKey", "shiftKey", "buttonDown", "delta",
                "commandKey", "controlKey", "clickCount");
        public native function get localX():Number;
        public native function set localX(value:Number):void;
        public native function get localY():Number;
        public native function set localY(value:Number):void;
        public function get relatedObject():InteractiveObject = field_get(m_relatedObject);
        public function set relatedObject(value:InteractiveObject):void = field_set(m_relatedObject);
        public function get ctrlKey():Boolean = field_get(m_ctrlKey);
        public function set ctrlKey(value:Boolean):void = field_set(m_ctrlKey);
        public function get altKey():Boolean = field_get(m_altKey);
        public function set altKey(value:Boolean):void = field_set(m_altKey);
        public function get shiftKey():Boolean = field_get(m_shiftKey);
        public function set shiftKey(value:Boolean):void = field_set(m_shiftKey);
        public function get buttonDown():Boolean = field_get(m_buttonDown);
        public function set buttonDown(value:Boolean):void = field_set(m_buttonDown);
        public function get delta():int = field_get(m_delta);
        public function set delta(value:int):void = field_set(m_delta);
        public function get commandKey():Boolean = field_get(m_commandKey);
        public function set commandKey(value:Boolean):void = field_set(m_commandKey);
        public function get controlKey():Boolean = field_get(m_controlKey);
        public function set controlKey(value:Boolean):void = field_set(m_controlKey);
        [API(662)] public function get isRelatedObjectInaccessible():Boolean = field_get(m_isRelatedObjectInaccessible);
        [API(662)] public function set isRelatedObjectInaccessible(value:Boolean):void = field_set(m_isRelatedObjectInaccessible);
        public function get clickCount():int = field_get(m_clickCount);
        public function get stageX():Number;
        public function get stageY():Number;
        [API(678)] public native function get movementX():Number;
        [API(678)] public native function set movementX(value:Number):void;
        [API(678)] public native function get movementY():Number;
        [API(678)] public native function set movementY(value:Number):void;
        public native function updateAfterEvent():void;
        private native function getStageX():Number;
        private native function getStageY():Number;
    }
}
