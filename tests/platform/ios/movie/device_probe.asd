// The script side of the platform player's device tests: what a script reads of the device (capabilities,
// touch points, gestures) through the platform classes.
package shelltest {
    import vexil.system.Capabilities;
    import vexil.ui.Multitouch;
    import vexil.system.fscommand;

    public class DeviceProbe {
        public static function serverString():String {
            getlex vexil.system::Capabilities
            getproperty serverString
            returnvalue
        }
        public static function language():String {
            getlex vexil.system::Capabilities
            getproperty language
            returnvalue
        }
        public static function languages():Array {
            getlex vexil.system::Capabilities
            getproperty languages
            returnvalue
        }
        public static function screenDPI():Number {
            getlex vexil.system::Capabilities
            getproperty screenDPI
            returnvalue
        }
        public static function os():String {
            getlex vexil.system::Capabilities
            getproperty os
            returnvalue
        }
        public static function touchscreenType():String {
            getlex vexil.system::Capabilities
            getproperty touchscreenType
            returnvalue
        }
        public static function maxTouchPoints():int {
            getlex vexil.ui::Multitouch
            getproperty maxTouchPoints
            returnvalue
        }
        public static function command(name:String, args:String):void {
            findpropstrict vexil.system::fscommand
            getlocal1
            getlocal2
            callpropvoid vexil.system::fscommand, 2
            returnvoid
        }
        public static function supportedGestures():Object {
            getlex vexil.ui::Multitouch
            getproperty supportedGestures
            returnvalue
        }
    }
}
