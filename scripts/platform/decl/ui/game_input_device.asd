// GameInputDevice: one game controller with its controls and its sample cache, made by the platform only.
package vexil.ui {
    import vexil.utils.ByteArray;

    [native(cls="GameInputDeviceClass", instance="GameInputDeviceObject", construct="native")]
    [API(688)]
    public final class GameInputDevice {
        public static const MAX_BUFFER_SIZE:int = 32000;

        public native function getControlAt(i:int):GameInputControl;
        public native function get numControls():int;
        public native function startCachingSamples(numSamples:int, controls:Vector.<String>):void;
        public native function stopCachingSamples():void;
        public native function get sampleInterval():int;
        public native function set sampleInterval(val:int):void;
        public native function getCachedSamples(data:ByteArray, append:Boolean = false):int;
        public native function get enabled():Boolean;
        public native function set enabled(val:Boolean):void;
        public native function get id():String;
        public native function get name():String;
    }
}
