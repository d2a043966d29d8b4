// The platform classes' end-to-end test's document classes. PeripheryMovie builds a stack frame, a mouse
// automation action, PNG encoder options and accessibility properties and traces what each reads back, then
// calls ExternalInterface inside a try block and traces how the call ended. LocaleMovie sorts three words
// with an en-US collator, formats a number for de-DE and upper-cases "i" for tr-TR, tracing each answer with
// its object's last operation status. FscommandMovie traces the stage's scale mode, asks the host with
// fscommand("allowscale", "false") and traces the scale mode again on every frame. CaptureMovie traces
// whether native processes are supported, launches the camera UI (which has no camera here) and traces the
// "error" it hears with the milliseconds since the launch, takes the focus and puts a text on the general
// clipboard when the A key is pressed, and traces what the clipboard holds in each "paste" it hears.
// NetworkChangeMovie listens for the application's "networkChange" and traces the time of each frame and of
// each change it hears.
package platformclasses {
    import vexil.accessibility.AccessibilityProperties;
    import vexil.desktop.NativeApplication;
    import vexil.desktop.Clipboard;
    import vexil.desktop.NativeProcess;
    import vexil.events.ErrorEvent;
    import vexil.events.KeyboardEvent;
    import vexil.media.CameraUI;
    import vexil.utils.getTimer;
    import vexil.automation.MouseAutomationAction;
    import vexil.display.PNGEncoderOptions;
    import vexil.display.Sprite;
    import vexil.events.Event;
    import vexil.external.ExternalInterface;
    import vexil.globalization.Collator;
    import vexil.globalization.NumberFormatter;
    import vexil.globalization.StringTools;
    import vexil.sampler.StackFrame;

    public dynamic class PeripheryMovie extends Sprite {
        public function PeripheryMovie() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            findpropstrict trace
            pushstring "frame "
            findpropstrict vexil.sampler::StackFrame
            constructprop vexil.sampler::StackFrame, 0
            add
            callpropvoid trace, 1
            findpropstrict vexil.automation::MouseAutomationAction
            pushstring "mouseWheel"
            pushbyte 10
            pushbyte 20
            pushbyte -3
            constructprop vexil.automation::MouseAutomationAction, 4
            setlocal1
            findpropstrict trace
            pushstring "mouse "
            getlocal1
            getproperty type
            add
            pushstring " "
            add
            getlocal1
            getproperty stageX
            add
            pushstring " "
            add
            getlocal1
            getproperty stageY
            add
            pushstring " "
            add
            getlocal1
            getproperty delta
            add
            callpropvoid trace, 1
            findpropstrict trace
            pushstring "png "
            findpropstrict vexil.display::PNGEncoderOptions
            pushtrue
            constructprop vexil.display::PNGEncoderOptions, 1
            getproperty fastCompression
            add
            callpropvoid trace, 1
            findpropstrict vexil.accessibility::AccessibilityProperties
            constructprop vexil.accessibility::AccessibilityProperties, 0
            setlocal2
            findpropstrict trace
            pushstring "accessibility ["
            getlocal2
            getproperty name
            add
            pushstring "] "
            add
            getlocal2
            getproperty silent
            add
            callpropvoid trace, 1
            findpropstrict trace
            pushstring "available "
            getlex vexil.external::ExternalInterface
            getproperty available
            add
            callpropvoid trace, 1
        Ltry:
            getlex vexil.external::ExternalInterface
            pushstring "f"
            pushbyte 1
            callpropvoid call, 2
            findpropstrict trace
            pushstring "call returned"
            callpropvoid trace, 1
        Lend:
            returnvoid
        Lcatch:
            setlocal3
            getlocal0
            pushscope
            findpropstrict trace
            pushstring "call "
            getlocal3
            getproperty errorID
            add
            callpropvoid trace, 1
            returnvoid
            .try Ltry Lend Lcatch
        }
    }

    public dynamic class LocaleMovie extends Sprite {
        public function LocaleMovie() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            findpropstrict vexil.globalization::Collator
            pushstring "en-US"
            pushstring "sorting"
            constructprop vexil.globalization::Collator, 2
            setlocal1
            pushstring "b"
            pushstring "A"
            pushstring "a"
            newarray 3
            setlocal2
            getlocal2
            getlocal1
            getproperty compare
            callpropvoid sort, 1
            findpropstrict trace
            pushstring "sorted "
            getlocal2
            pushstring ","
            callproperty join, 1
            add
            pushstring " "
            add
            getlocal1
            getproperty lastOperationStatus
            add
            callpropvoid trace, 1
            findpropstrict vexil.globalization::NumberFormatter
            pushstring "de-DE"
            constructprop vexil.globalization::NumberFormatter, 1
            setlocal1
            findpropstrict trace
            pushstring "number "
            getlocal1
            pushdouble 1234.5
            callproperty formatNumber, 1
            add
            pushstring " "
            add
            getlocal1
            getproperty lastOperationStatus
            add
            callpropvoid trace, 1
            findpropstrict vexil.globalization::StringTools
            pushstring "tr-TR"
            constructprop vexil.globalization::StringTools, 1
            setlocal1
            findpropstrict trace
            pushstring "upper "
            getlocal1
            pushstring "i"
            callproperty toUpperCase, 1
            add
            pushstring " "
            add
            getlocal1
            getproperty lastOperationStatus
            add
            callpropvoid trace, 1
            returnvoid
        }
    }

    public dynamic class FscommandMovie extends Sprite {
        public function FscommandMovie() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            findpropstrict trace
            pushstring "scaleMode "
            getlocal0
            getproperty stage
            getproperty scaleMode
            add
            callpropvoid trace, 1
            findpropstrict vexil.system::fscommand
            pushstring "allowscale"
            pushstring "false"
            callpropvoid vexil.system::fscommand, 2
            findpropstrict trace
            pushstring "asked scaleMode "
            getlocal0
            getproperty stage
            getproperty scaleMode
            add
            callpropvoid trace, 1
            getlocal0
            pushstring "enterFrame"
            getlocal0
            getproperty onFrame
            callpropvoid addEventListener, 2
            returnvoid
        }
        public function onFrame(event:Event):void {
            findpropstrict trace
            pushstring "frame scaleMode "
            getlocal0
            getproperty stage
            getproperty scaleMode
            add
            callpropvoid trace, 1
            returnvoid
        }
    }
    public dynamic class CaptureMovie extends Sprite {
        public var launchedAt:int;
        public var camera:Object;
        public function CaptureMovie() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            findpropstrict trace
            pushstring "process "
            getlex vexil.desktop::NativeProcess
            getproperty isSupported
            add
            callpropvoid trace, 1
            getlocal0
            getproperty stage
            pushstring "keyDown"
            getlocal0
            getproperty onKey
            callpropvoid addEventListener, 2
            getlocal0
            pushstring "paste"
            getlocal0
            getproperty onPaste
            callpropvoid addEventListener, 2
            getlocal0
            findpropstrict vexil.media::CameraUI
            constructprop vexil.media::CameraUI, 0
            setproperty camera
            getlocal0
            getproperty camera
            pushstring "error"
            getlocal0
            getproperty onCameraError
            callpropvoid addEventListener, 2
            getlocal0
            findpropstrict vexil.utils::getTimer
            callproperty vexil.utils::getTimer, 0
            setproperty launchedAt
            getlocal0
            getproperty camera
            pushstring "image"
            callpropvoid launch, 1
            returnvoid
        }
        public function onCameraError(event:ErrorEvent):void {
            findpropstrict trace
            pushstring "camera error "
            getlocal1
            getproperty errorID
            add
            pushstring " "
            add
            getlocal1
            getproperty text
            add
            pushstring " after "
            add
            findpropstrict vexil.utils::getTimer
            callproperty vexil.utils::getTimer, 0
            getlocal0
            getproperty launchedAt
            subtract
            add
            callpropvoid trace, 1
            returnvoid
        }
        public function onKey(event:KeyboardEvent):void {
            getlocal1
            getproperty keyCode
            pushbyte 65
            ifne Lother
            getlocal0
            getproperty stage
            getlocal0
            setproperty focus
            findpropstrict trace
            pushstring "focused "
            getlocal0
            getproperty stage
            getproperty focus
            getlocal0
            strictequals
            add
            callpropvoid trace, 1
            findpropstrict trace
            pushstring "put "
            getlex vexil.desktop::Clipboard
            getproperty generalClipboard
            pushstring "tarro:text"
            pushstring "typed on key "
            getlocal1
            getproperty keyCode
            add
            callproperty setData, 2
            add
            callpropvoid trace, 1
        Lother:
            returnvoid
        }
        public function onPaste(event:Event):void {
            findpropstrict trace
            pushstring "pasted "
            getlex vexil.desktop::Clipboard
            getproperty generalClipboard
            pushstring "tarro:text"
            callproperty getData, 1
            add
            callpropvoid trace, 1
            returnvoid
        }
    }

    public dynamic class NetworkChangeMovie extends Sprite {
        public function NetworkChangeMovie() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlex vexil.desktop::NativeApplication
            getproperty nativeApplication
            pushstring "networkChange"
            getlocal0
            getproperty onChange
            callpropvoid addEventListener, 2
            getlocal0
            pushstring "enterFrame"
            getlocal0
            getproperty onFrame
            callpropvoid addEventListener, 2
            returnvoid
        }
        public function onFrame(event:Event):void {
            findpropstrict trace
            pushstring "frame at "
            findpropstrict vexil.utils::getTimer
            callproperty vexil.utils::getTimer, 0
            add
            callpropvoid trace, 1
            returnvoid
        }
        public function onChange(event:Event):void {
            findpropstrict trace
            pushstring "networkChange at "
            findpropstrict vexil.utils::getTimer
            callproperty vexil.utils::getTimer, 0
            add
            callpropvoid trace, 1
            returnvoid
        }
    }
}
