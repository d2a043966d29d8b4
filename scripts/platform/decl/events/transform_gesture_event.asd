// TransformGestureEvent: a zoom, pan, rotate, swipe or directional-tap gesture with its scale, rotation,
// offsets and velocity.
package vexil.events {
    [native(cls="TransformGestureEventClass", instance="TransformGestureEventObject")]
    [Version("10.1")]
    public class TransformGestureEvent extends GestureEvent {
        public static const GESTURE_ZOOM:String = "gestureZoom";
        public static const GESTURE_PAN:String = "gesturePan";
        public static const GESTURE_ROTATE:String = "gestureRotate";
        [API(719)] public static const GESTURE_DIRECTIONAL_TAP:String = "gestureDirectionalTap";
        public static const GESTURE_SWIPE:String = "gestureSwipe";

        private var m_scaleX:Number;
        private var m_scaleY:Number;
        private var m_rotation:Number;
        private var m_offsetX:Number;
        private var m_offsetY:Number;
        private var m_velocity:Number;

        public function TransformGestureEvent(type:String, bubbles:Boolean = true, cancelable:Boolean = false, phase:String = null, localX:Number = 0, localY:Number = 0, scaleX:Number = 1.0, scaleY:Number = 1.0, rotation:Number = 0, offsetX:Number = 0, offsetY:Number = 0, ctrlKey:Boolean = false, altKey:Boolean = false, shiftKey:Boolean = false, commandKey:Boolean = false, controlKey:Boolean = false, velocity:Number = 0)
            = event_ctor(super(type, bubbles, cancelable, phase, localX, localY, ctrlKey, altKey, shiftKey, commandKey,
                controlKey), m_scaleX = scaleX, m_scaleY = scaleY, m_rotation = rotation, m_offsetX = offsetX,
                m_offsetY = offsetY, m_velocity = velocity);
        override public function clone():Event
            = event_clone(TransformGestureEvent, get type, get bubbles, get cancelable,
                get phase, get localX, get localY, m_scaleX, m_scaleY, m_rotation, m_offsetX, m_offsetY, get ctrlKey,
                get altKey, get shiftKey, get commandKey, get controlKey, get velocity);
        override public function toString():String
            = event_toString("TransformGestureEvent", "type", "bubbles", "cancelable", "phase", "localX",
                "localY", "stageX", "stageY", "scaleX", "scaleY", "rotation", "offsetX", "offsetY", "ctrlKey",
                "altKey", "shiftKey", "commandKey", "controlKey", "velocity");
        public function get scaleX():Number = field_get(m_scaleX);
        public function set scaleX(value:Number):void = field_set(m_scaleX);
        public function get scaleY():Number = field_get(m_scaleY);
        public function set scaleY(value:Number):void = field_set(m_scaleY);
        public function get rotation():Number = field_get(m_rotation);
        public function set rotation(value:Number):void = field_set(m_rotation);
        public function get offsetX():Number = field_get(m_offsetX);
        public function set offsetX(value:Number):void = field_set(m_offsetX);
        public function get offsetY():Number = field_get(m_offsetY);
        public function set offsetY(value:Number):void = field_set(m_offsetY);
        public function get velocity():Number = field_get(m_velocity);
        public function set velocity(value:Number):void = field_set(m_velocity);
    }
}
