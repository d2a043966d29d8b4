// StageTextInitOptions: the settings a stage text input is created with.
package vexil.text {
    [native(cls="StageTextInitOptionsClass", instance="StageTextInitOptionsObject")]
    [API(675)]
    public class StageTextInitOptions {
        public function StageTextInitOptions(multiline:Boolean = false);
        public native function get multiline():Boolean;
        public native function set multiline(value:Boolean):void;
    }
}
