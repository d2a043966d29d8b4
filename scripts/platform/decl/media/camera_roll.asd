// CameraRoll: saves bitmaps into the device's photo album and lets the user pick an image from it;
// every member but the constructor is native.
package vexil.media {
    import vexil.display.BitmapData;
    import vexil.events.EventDispatcher;

    [native(cls="CameraRollClass", instance="CameraRollObject", construct="check")]
    [API(668)]
    [Event(name="cancel", type="vexil.events.Event")]
    [Event(name="select", type="vexil.events.MediaEvent")]
    [Event(name="error", type="vexil.events.ErrorEvent")]
    [Event(name="permissionStatus", type="vexil.events.PermissionEvent")]
    [Event(name="complete", type="vexil.events.Event")]
    public class CameraRoll extends EventDispatcher {
        public static native function get supportsAddBitmapData():Boolean;
        [API(669)]
        public static native function get supportsBrowseForImage():Boolean;
        [API(681)]
        public static native function get permissionStatus():String;
        public native function addBitmapData(bitmapData:BitmapData):void;
        [API(669)]
        public native function browseForImage(value:CameraRollBrowseOptions = null):void;
        [API(681)]
        public native function requestPermission():void;
    }
}
