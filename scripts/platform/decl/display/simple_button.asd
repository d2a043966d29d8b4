// The four-state button. The constructor assigns the states it is given (up, over, down, hit test) and then
// has the native put the button into its up state.
package vexil.display {
    import vexil.media.SoundTransform;

    [native(cls="SimpleButtonClass", instance="SimpleButtonObject")]
    [index(507)]
    public class SimpleButton extends InteractiveObject {
        public function SimpleButton(upState:DisplayObject = null, overState:DisplayObject = null, downState:DisplayObject = null, hitTestState:DisplayObject = null);

        private native function _updateButton():void;
        public native function get useHandCursor():Boolean;
        public native function set useHandCursor(value:Boolean):void;
        public native function get enabled():Boolean;
        public native function set enabled(value:Boolean):void;
        public native function get trackAsMenu():Boolean;
        public native function set trackAsMenu(value:Boolean):void;
        public native function get upState():DisplayObject;
        public native function set upState(value:DisplayObject):void;
        public native function get overState():DisplayObject;
        public native function set overState(value:DisplayObject):void;
        public native function get downState():DisplayObject;
        public native function set downState(value:DisplayObject):void;
        public native function get hitTestState():DisplayObject;
        public native function set hitTestState(value:DisplayObject):void;
        public native function get soundTransform():SoundTransform;
        public native function set soundTransform(sndTransform:SoundTransform):void;
    }
}
