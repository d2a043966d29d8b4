// ActionGenerator: hands automation actions to the player, which injects them as input.
package vexil.automation {
    [native(cls="ActionGeneratorClass", instance="ActionGeneratorObject")]
    [ExcludeClass]
    public class ActionGenerator {
        public native function generateActions(a:Array):void;
        public function generateAction(action:AutomationAction):void;
    }
}
