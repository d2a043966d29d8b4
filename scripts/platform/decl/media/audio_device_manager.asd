// AudioDeviceManager: the audio output devices; this platform offers none (getInstance answers null).
package vexil.media {
    import vexil.events.EventDispatcher;

    [native(cls="AudioDeviceManagerClass", instance="AudioDeviceManagerObject", construct="native")]
    [API(724)]
    [Event(name="audioOutputChange", type="vexil.events.AudioOutputChangeEvent")]
    public final class AudioDeviceManager extends EventDispatcher {
        public static function get audioDeviceManager():AudioDeviceManager = forward(getInstance);
        public static native function getInstance():AudioDeviceManager;
        public static native function get isSupported():Boolean;
        public native function get deviceNames():Array;
        public native function get selectedDeviceIndex():int;
        public native function set selectedDeviceIndex(index:int):void;
    }
}
