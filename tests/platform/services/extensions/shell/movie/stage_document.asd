// A document class of the shell's tests over the Stage's window settings: its constructor traces each
// setting, sets the writable ones and traces them again; from its first frame on it listens for the vsync
// availability, whose event it traces when it comes on a later turn.
package extprobe {
    import vexil.display.Sprite;
    import vexil.display.Stage;
    import vexil.events.Event;

    public class StageDocument extends Sprite {
        public function StageDocument() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlocal0
            pushstring "color"
            getlocal0
            getproperty stage
            getproperty color
            callpropvoid show, 2
            getlocal0
            getproperty stage
            pushuint 3368601
            setproperty color
            getlocal0
            pushstring "color"
            getlocal0
            getproperty stage
            getproperty color
            callpropvoid show, 2
            getlocal0
            pushstring "stageFocusRect"
            getlocal0
            getproperty stage
            getproperty stageFocusRect
            callpropvoid show, 2
            getlocal0
            getproperty stage
            pushfalse
            setproperty stageFocusRect
            getlocal0
            pushstring "stageFocusRect"
            getlocal0
            getproperty stage
            getproperty stageFocusRect
            callpropvoid show, 2
            getlocal0
            pushstring "showDefaultContextMenu"
            getlocal0
            getproperty stage
            getproperty showDefaultContextMenu
            callpropvoid show, 2
            getlocal0
            getproperty stage
            pushfalse
            setproperty showDefaultContextMenu
            getlocal0
            pushstring "showDefaultContextMenu"
            getlocal0
            getproperty stage
            getproperty showDefaultContextMenu
            callpropvoid show, 2
            getlocal0
            pushstring "softKeyboardRect"
            getlocal0
            getproperty stage
            getproperty softKeyboardRect
            callpropvoid show, 2
            getlocal0
            pushstring "allowsFullScreenInteractive"
            getlocal0
            getproperty stage
            getproperty allowsFullScreenInteractive
            callpropvoid show, 2
            getlocal0
            pushstring "contentsScaleFactor"
            getlocal0
            getproperty stage
            getproperty contentsScaleFactor
            callpropvoid show, 2
            getlocal0
            pushstring "browserZoomFactor"
            getlocal0
            getproperty stage
            getproperty browserZoomFactor
            callpropvoid show, 2
            getlocal0
            pushstring "displayContextInfo"
            getlocal0
            getproperty stage
            getproperty displayContextInfo
            callpropvoid show, 2
            getlocal0
            pushstring "vsyncEnabled"
            getlocal0
            getproperty stage
            getproperty vsyncEnabled
            callpropvoid show, 2
            getlocal0
            getproperty stage
            pushfalse
            setproperty vsyncEnabled
            getlocal0
            pushstring "vsyncEnabled"
            getlocal0
            getproperty stage
            getproperty vsyncEnabled
            callpropvoid show, 2
            getlocal0
            pushstring "supportsOrientationChange"
            getlex vexil.display::Stage
            getproperty supportsOrientationChange
            callpropvoid show, 2
            getlocal0
            pushstring "nativeWindow"
            getlocal0
            getproperty stage
            getproperty nativeWindow
            callpropvoid show, 2
            getlocal0
            pushstring "enterFrame"
            getlocal0
            getproperty onFrame
            callpropvoid addEventListener, 2
            returnvoid
        }
        public function onFrame(event:Event):void {
            getlocal0
            pushstring "enterFrame"
            getlocal0
            getproperty onFrame
            callpropvoid removeEventListener, 2
            getlocal0
            getproperty stage
            pushstring "vSyncStateChangeAvailability"
            getlocal0
            getproperty onVsync
            callpropvoid addEventListener, 2
            returnvoid
        }
        public function show(label:String, value:*):void {
            findpropstrict trace
            getlocal1
            pushstring " "
            add
            getlocal2
            add
            callpropvoid trace, 1
            returnvoid
        }
        public function onVsync(event:Event):void {
            getlocal0
            pushstring "vsync available"
            getlocal1
            getproperty available
            callpropvoid show, 2
            returnvoid
        }
    }
}
