// Geolocation: location samples as "update" events, with the accuracy names; every member but the
// constructor is native.
package vexil.sensors {
    import vexil.events.EventDispatcher;

    [native(cls="GeolocationClass", instance="GeolocationObject", construct="check")]
    [API(668)]
    [Event(name="permissionStatus", type="vexil.events.PermissionEvent")]
    [Event(name="status", type="vexil.events.StatusEvent")]
    [Event(name="update", type="vexil.events.GeolocationEvent")]
    public class Geolocation extends EventDispatcher {
        [API(735)]
        public static const LOCATION_ACCURACY_BEST_FOR_NAVIGATION:String = "locationAccuracyBestForNavigation";
        public static const LOCATION_ACCURACY_BEST:String = "locationAccuracyBest";
        public static const LOCATION_ACCURACY_NEAREST_TEN_METERS:String = "locationAccuracyNearestTenMeters";
        public static const LOCATION_ACCURACY_HUNDRED_METERS:String = "locationAccuracyHundredMeters";
        public static const LOCATION_ACCURACY_KILOMETER:String = "locationAccuracyKilometer";
        public static const LOCATION_ACCURACY_THREE_KILOMETERS:String = "locationAccuracyThreeKilometers";
        public static native function get isSupported():Boolean;
        [API(719)]
        public static native function get permissionStatus():String;
        public native function setRequestedUpdateInterval(interval:Number):void;
        public native function get muted():Boolean;
        [API(719)]
        public native function requestPermission():void;
        [API(729)]
        public native function get locationAlwaysUsePermission():Boolean;
        [API(729)]
        public native function set locationAlwaysUsePermission(value:Boolean):void;
        [API(735)]
        public native function get desiredAccuracy():String;
        [API(735)]
        public native function set desiredAccuracy(value:String):void;
        [API(735)]
        public native function get pausesLocationUpdatesAutomatically():Boolean;
        [API(735)]
        public native function set pausesLocationUpdatesAutomatically(value:Boolean):void;
    }
}
