// The display object that stands for loaded content of the older script generation, with a call bridge
// between the two script worlds: calls and callbacks travel as argument arrays in byte arrays.
package vexil.display {
    import vexil.utils.ByteArray;

    [native(cls="AVM1MovieClass", instance="AVM1MovieObject", construct="native")]
    public class AVM1Movie extends DisplayObject {
        // Creates the callback table and hands _callAS3 to the native bridge.
        public function AVM1Movie();

        [Inspectable(environment="none")]
        public function call(functionName:String, ...args):*;
        private native function get _interopAvailable():Boolean;
        private native function _callAS2(functionName:String, arguments:ByteArray):void;
        private native function _setCallAS3(closure:Function):void;
        private function _callAS3(functionName:String, data:ByteArray):void;
        [Inspectable(environment="none")]
        public function addCallback(functionName:String, closure:Function):void;

        // The registered callbacks by name.
        private var callbackTable:Object;
    }
}
