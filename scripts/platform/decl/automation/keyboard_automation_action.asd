// KeyboardAutomationAction: a synthetic key press or release with its key code.
package vexil.automation {
    [ExcludeClass]
    public class KeyboardAutomationAction extends AutomationAction {
        public static const KEY_DOWN:String = "keyDown";
        public static const KEY_UP:String = "keyUp";

        private var _keyCode:uint = 0;

        public function KeyboardAutomationAction(type:String, keyCode:uint = 0)
            = event_ctor(super(), set type = type, _keyCode = keyCode);
        public function get keyCode():uint = field_get(_keyCode);
        public function set keyCode(value:uint):void = field_set(_keyCode);
    }
}
