// The stage web view script: StageWebViewImpl, the sprite that the web view puts on the stage so that
// keyboard and focus events reach it, and StageWebView, a platform web view over the stage whose
// members are native.
package vexil.media {
    import vexil.display.BitmapData;
    import vexil.display.Sprite;
    import vexil.display.Stage;
    import vexil.events.EventDispatcher;
    import vexil.events.FocusEvent;
    import vexil.events.KeyboardEvent;
    import vexil.geom.Rectangle;

    [native(cls="StageWebViewImplClass", instance="StageWebViewImplObject", construct="native")]
    internal class StageWebViewImpl extends Sprite {
        public function StageWebViewImpl();
        private function onKeyFocusChange(event:FocusEvent):void;
        private function onFocusOut(event:FocusEvent):void;
        private function onKeyUp(event:KeyboardEvent):void;
        private function onKeyDown(event:KeyboardEvent):void;
        private native function onNativeFocusOut():void;
    }

    [native(cls="StageWebViewClass", instance="StageWebViewObject", construct="check")]
    [Event(name="focusOut", type="vexil.events.FocusEvent")]
    [Event(name="focusIn", type="vexil.events.FocusEvent")]
    [Event(name="error", type="vexil.events.ErrorEvent")]
    [Event(name="complete", type="vexil.events.Event")]
    [Event(name="locationChanging", type="vexil.events.LocationChangeEvent")]
    [Event(name="locationChange", type="vexil.events.LocationChangeEvent")]
    public final class StageWebView extends EventDispatcher {
        public function StageWebView(useNative:Boolean = false, mediaPlaybackRequiresUserAction:Boolean = true);
        public static native function get isSupported():Boolean;
        private native function init(useNative:Boolean, mediaPlaybackRequiresUserAction:Boolean):void;
        public native function loadURL(url:String):void;
        public native function loadString(text:String, mimeType:String = "text/html"):void;
        public native function stop():void;
        public native function reload():void;
        public native function historyBack():void;
        public native function historyForward():void;
        public native function get location():String;
        public native function get title():String;
        public native function get isHistoryBackEnabled():Boolean;
        public native function get isHistoryForwardEnabled():Boolean;
        public native function get viewPort():Rectangle;
        public native function set viewPort(rectangle:Rectangle):void;
        public native function get stage():Stage;
        public native function set stage(stage:Stage):void;
        public native function dispose():void;
        public native function assignFocus(direction:String = "none"):void;
        public native function drawViewPortToBitmapData(bitmap:BitmapData):void;
        public native function get mediaPlaybackRequiresUserAction():Boolean;
        public native function set mediaPlaybackRequiresUserAction(value:Boolean):void;
    }
}
