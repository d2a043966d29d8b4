// The script side of the shell's screen tests: the screen statics read by script code, so that the
// permission check sees a calling script.
package shelltest {
    import vexil.display.Screen;
    import vexil.geom.Rectangle;

    public class ScreenProbe {
        public static function mainScreen():Screen {
            getlex vexil.display::Screen
            getproperty mainScreen
            returnvalue
        }
        public static function screens():Array {
            getlex vexil.display::Screen
            getproperty screens
            returnvalue
        }
        public static function screensFor(rect:Rectangle):Array {
            getlex vexil.display::Screen
            getlocal1
            callproperty getScreensForRectangle, 1
            returnvalue
        }
    }
}
