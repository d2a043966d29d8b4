// MouseAutomationAction: a synthetic mouse action at a stage position, with its wheel delta.
package vexil.automation {
    [ExcludeClass]
    public class MouseAutomationAction extends AutomationAction {
        public static const MOUSE_DOWN:String = "mouseDown";
        public static const MOUSE_MOVE:String = "mouseMove";
        public static const MOUSE_UP:String = "mouseUp";
        public static const MOUSE_WHEEL:String = "mouseWheel";
        public static const MIDDLE_MOUSE_DOWN:String = "middleMouseDown";
        public static const MIDDLE_MOUSE_UP:String = "middleMouseUp";
        public static const RIGHT_MOUSE_DOWN:String = "rightMouseDown";
        public static const RIGHT_MOUSE_UP:String = "rightMouseUp";

        private var _stageX:Number = 0;
        private var _stageY:Number = 0;
        private var _delta:int = 0;

        public function MouseAutomationAction(type:String, stageX:Number = 0, stageY:Number = 0, delta:int = 0)
            = event_ctor(super(), set type = type, _stageX = stageX, _stageY = stageY, _delta = delta);
        public function get stageX():Number = field_get(_stageX);
        public function set stageX(value:Number):void = field_set(_stageX);
        public function get stageY():Number = field_get(_stageY);
        public function set stageY(value:Number):void = field_set(_stageY);
        public function get delta():int = field_get(_delta);
        public function set delta(value:int):void = field_set(_delta);
    }
}
