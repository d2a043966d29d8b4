// AutomationAction: the base record of a synthetic input action, with its action type.
package vexil.automation {
    [ExcludeClass]
    public class AutomationAction {
        private var _type:String = "";

        public function get type():String;
        public function set type(value:String):void;
    }
}
