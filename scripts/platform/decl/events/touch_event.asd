// TouchEvent: a touch or stylus contact. The local coordinates and the touch samples live in the native
// object; the stage coordinates are computed from the local ones on demand.
package vexil.events {
    import vexil.display.InteractiveObject;
    import vexil.utils.ByteArray;

    [native(cls="TouchEventClass", instance="TouchEventObject")]
    [Version("10.1")]
    public class TouchEvent extends Event {
        public static const TOUCH_BEGIN:String = "touchBegin";
        public static const TOUCH_END:String = "touchEnd";
        public static const TOUCH_MOVE:String = "touchMove";
        public static const TOUCH_OVER:String = "touchOver";
        public static const TOUCH_OUT:String = "touchOut";
        public static const TOUCH_ROLL_OVER:String = "touchRollOver";
        public static const TOUCH_ROLL_OUT:String = "touchRollOut";
        public static const TOUCH_TAP:String = "touchTap";
        public static const PROXIMITY_BEGIN:String = "proximityBegin";
        public static const PROXIMITY_END:String = "proximityEnd";
        public static const PROXIMITY_MOVE:String = "proximityMove";
        public static const PROXIMITY_OUT:String = "proximityOut";
        public static const PROXIMITY_OVER:String = "proximityOver";
        public static const PROXIMITY_ROLL_OUT:String = "proximityRollOut";
        public static const PROXIMITY_ROLL_OVER:String = "proximityRollOver";

        private var m_touchPointID:int;
        private var m_isPrimaryTouchPoint:Boolean;
        private var m_sizeY:Number;
        private var m_sizeX:Number;
        private var m_pressure:Number;
        private var m_relatedObject:InteractiveObject;
        private var m_isRelatedObjectInaccessible:Boolean;
        private var m_ctrlKey:Boolean;
        private var m_altKey:Boolean;
        private var m_shiftKey:Boolean;
        private var m_commandKey:Boolean;
        private var m_controlKey:Boolean;
        private var m_timestamp:Number;
        private var m_touchIntent:String;
        private var m_isTouchPointCanceled:Boolean;

        public function TouchEvent(type:String, bubbles:Boolean = true, cancelable:Boolean = false, touchPointID:int = 0, isPrimaryTouchPoint:Boolean = false, localX:Number = NaN, localY:Number = NaN, sizeX:Number = NaN, sizeY:Number = NaN, pressure:Number = NaN, relatedObject:InteractiveObject = null, ctrlKey:Boolean = false, altKey:Boolean = false, shiftKey:Boolean = false, commandKey:Boolean = false, controlKey:Boolean = false, timestamp:Number = NaN, touchIntent:String = "unknown", samples:ByteArray = null, isTouchPointCanceled:Boolean = false);
        override public function clone():Event;
        override public function toString():String
            = event_toString("TouchEvent", "type", "bubbles", "cancelable", "eventPhase", "touchPointID",
                "isPrimaryTouchPoint", "localX", "localY", "stageX", "stageY", "sizeX", "sizeY", "pressure",
                "relatedObject", "ctrlKey", "altKey", "shiftKey", "commandKey", "controlKey", "timestamp",
                "touchIntent", "isTouchPointCanceled");
        public native function get localX():Number;
        public native function set localX(value:Number):void;
        public native function get localY():Number;
        public native function set localY(value:Number):void;
        public function get touchPointID():int = field_get(m_touchPointID);
        public function set touchPointID(value:int):void = field_set(m_touchPointID);
        public function get isPrimaryTouchPoint():Boolean = field_get(m_isPrimaryTouchPoint);
        public function set isPrimaryTouchPoint(value:Boolean):void = field_set(m_isPrimaryTouchPoint);
        public function get sizeX():Number = field_get(m_sizeX);
        public function set sizeX(value:Number):void = field_set(m_sizeX);
        public function get sizeY():Number = field_get(m_sizeY);
        public function set sizeY(value:Number):void = field_set(m_sizeY);
        public function get pressure():Number = field_get(m_pressure);
        public function set pressure(value:Number):void = field_set(m_pressure);
        public function get relatedObject():InteractiveObject = field_get(m_relatedObject);
        public function set relatedObject(value:InteractiveObject):void = field_set(m_relatedObject);
        public function get ctrlKey():Boolean = field_get(m_ctrlKey);
        public function set ctrlKey(value:Boolean):void = field_set(m_ctrlKey);
        public function get altKey():Boolean = field_get(m_altKey);
        public function set altKey(value:Boolean):void = field_set(m_altKey);
        public function get shiftKey():Boolean = field_get(m_shiftKey);
        public function set shiftKey(value:Boolean):void = field_set(m_shiftKey);
        public function get commandKey():Boolean = field_get(m_commandKey);
        public function set commandKey(value:Boolean):void = field_set(m_commandKey);
        public function get controlKey():Boolean = field_get(m_controlKey);
        public function set controlKey(value:Boolean):void = field_set(m_controlKey);
        public function get isRelatedObjectInaccessible():Boolean = field_get(m_isRelatedObjectInaccessible);
        public function set isRelatedObjectInaccessible(value:Boolean):void = field_set(m_isRelatedObjectInaccessible);
        [API(675)] public function get timestamp():Number = field_get(m_timestamp);
        [API(675)] public function set timestamp(value:Number):void = field_set(m_timestamp);
        [API(675)] public function get touchIntent():String = field_get(m_touchIntent);
        [API(675)] public function set touchIntent(value:String):void = field_set(m_touchIntent);
        [API(675)] public function get isTouchPointCanceled():Boolean = field_get(m_isTouchPointCanceled);
        [API(675)] public function set isTouchPointCanceled(value:Boolean):void = field_set(m_isTouchPointCanceled);
        public function get stageX():Number;
        public function get stageY():Number;
        public native function updateAfterEvent():void;
        [API(675)] public native function isToolButtonDown(index:int):Boolean;
        [API(675)] public native function getSamples(bytes:ByteArray, append:Boolean = false):uint;
        private native function getStageX():Number;
        private native function getStageY():Number;
        private native function privateGetSamples(bytes:ByteArray):uint;
        private native function setSamples(bytes:ByteArray):void;
    }
}
