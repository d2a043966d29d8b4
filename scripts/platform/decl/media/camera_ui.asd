// CameraUI: takes a picture or a video with the system camera interface. A launch that the device
// cannot offer reports error 2014 as an "error" event from a short timer.
package vexil.media {
    import vexil.events.EventDispatcher;
    import vexil.events.TimerEvent;
    import vexil.utils.Timer;

    [native(cls="CameraUIClass", instance="CameraUIObject", construct="check")]
    [API(669)]
    [Event(name="cancel", type="vexil.events.Event")]
    [Event(name="error", type="vexil.events.ErrorEvent")]
    [Event(name="permissionStatus", type="vexil.events.PermissionEvent")]
    [Event(name="complete", type="vexil.events.MediaEvent")]
    public class CameraUI extends EventDispatcher {
        private static const kInvalidParamError:uint = 2004;
        private static const kFeatureNotAvailableError:uint = 2014;
        private var errorTimer:Timer;
        public static native function get isSupported():Boolean;
        [API(681)]
        public static native function get permissionStatus():String;
        public function launch(requestedMediaType:String):void;
        private native function internalLaunch(requestedMediaType:String):void;
        [API(681)]
        public native function requestPermission():void;
        private function handleUnavailableFeature():void;
        private function fireUnavailableError(event:TimerEvent):void;
    }
}
