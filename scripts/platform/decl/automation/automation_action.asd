// AutomationAction: the base record of a synthetic input action, with its action type.
package vexil.automation {
    [ExcludeClass]
    public class AutomationAction {
        private var _type:String = "";

        public function get type():String = field_get(_type);
        public function set type(value:String):void = field_set(_type);
    }
}
