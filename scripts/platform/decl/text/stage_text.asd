// The stage text classes: StageText puts a platform-drawn text input over the stage; its internal
// StageTextImpl is the sprite that stands for the input in the display list, holds the stage focus while
// the input is edited, absorbs the player's own focus, key and soft-keyboard events on itself and hands
// them to the natives, and passes the back, menu and search keys on to the stage.
package vexil.text {
    import vexil.display.BitmapData;
    import vexil.display.Sprite;
    import vexil.display.Stage;
    import vexil.events.Event;
    import vexil.events.EventDispatcher;
    import vexil.events.FocusEvent;
    import vexil.events.KeyboardEvent;
    import vexil.events.SoftKeyboardEvent;
    import vexil.geom.Rectangle;

    [native(cls="StageTextImplClass", instance="StageTextImplObject", construct="native")]
    [index(521)]
    internal class StageTextImpl extends Sprite {
        public function StageTextImpl();
        private function onKeyFocusChange(event:FocusEvent):void;
        private function onKeyDown(event:KeyboardEvent):void;
        private function onKeyUp(event:KeyboardEvent):void;
        private function focusOutHandler(event:Event):void;
        private function onFullScreenEvent(event:Event):void;
        public function addFullScreenListeners():void;
        public function removeFullScreenListeners():void;
        private function addMyListeners():void;
        // The sprite's own soft-keyboard events are stopped and handed to the natives by closures over the
        // sprite.
        closure function softKeyboardActivated(event:SoftKeyboardEvent):void;
        closure function softKeyboardActivating(event:SoftKeyboardEvent):void;
        closure function softKeyboardDeactivated(event:SoftKeyboardEvent):void;
        // Another dispatcher's events are forwarded as the StageText's by closures over an activation that
        // keeps the StageText.
        [activation(st="StageText")]
        public function addListenersForASImpl(st:StageText, obj:EventDispatcher):void;
        closure function forwardFocus(event:FocusEvent):void;
        closure function forwardRefusableFocus(event:FocusEvent):void;
        closure function forwardChange(event:Event):void;
        closure function forwardKeyDown(event:KeyboardEvent):void;
        closure function forwardKeyUp(event:KeyboardEvent):void;
        closure function forwardSoftKeyboard(event:SoftKeyboardEvent):void;
        closure function forwardRefusableSoftKeyboard(event:SoftKeyboardEvent):void;
        private native function onNativeFocusOut():void;
        private native function onNativeSoftKeyboardActivate():void;
        private native function onNativeSoftKeyboardActivating():Boolean;
        private native function onNativeSoftKeyboardDeactivate(triggerType:String):void;
        private native function onNativeDisplayStateChangeForStage():void;
    }

    [native(cls="StageTextClass", instance="StageTextObject", construct="check")]
    [API(675)]
    [Event(name="complete", type="vexil.events.Event")]
    [Event(name="keyUp", type="vexil.events.KeyboardEvent")]
    [Event(name="keyDown", type="vexil.events.KeyboardEvent")]
    [Event(name="softKeyboardDeactivate", type="vexil.events.SoftKeyboardEvent")]
    [Event(name="softKeyboardActivate", type="vexil.events.SoftKeyboardEvent")]
    [Event(name="softKeyboardActivating", type="vexil.events.SoftKeyboardEvent")]
    [Event(name="focusOut", type="vexil.events.FocusEvent")]
    [Event(name="focusIn", type="vexil.events.FocusEvent")]
    [Event(name="change", type="vexil.events.Event")]
    public final class StageText extends EventDispatcher {
        public function StageText(initOptions:StageTextInitOptions = null);
        private native function init(initOptions:StageTextInitOptions):void;
        public native function get editable():Boolean;
        public native function set editable(editable:Boolean):void;
        public native function get text():String;
        public native function set text(text:String):void;
        [API(717)]
        public native function set clearButtonMode(mode:String):void;
        public native function get fontFamily():String;
        public native function set fontFamily(family:String):void;
        public native function get fontSize():int;
        public native function set fontSize(size:int):void;
        public native function get color():uint;
        public native function set color(color:uint):void;
        public native function get fontWeight():String;
        public native function set fontWeight(weight:String):void;
        public native function get fontPosture():String;
        public native function set fontPosture(posture:String):void;
        public native function get displayAsPassword():Boolean;
        public native function set displayAsPassword(value:Boolean):void;
        public native function get maxChars():int;
        public native function set maxChars(value:int):void;
        public native function get multiline():Boolean;
        public native function get restrict():String;
        public native function set restrict(value:String):void;
        public native function get returnKeyLabel():String;
        public native function set returnKeyLabel(label:String):void;
        public native function get textAlign():String;
        public native function set textAlign(value:String):void;
        public native function get softKeyboardType():String;
        public native function set softKeyboardType(type:String):void;
        public native function get autoCapitalize():String;
        public native function set autoCapitalize(value:String):void;
        public native function get autoCorrect():Boolean;
        public native function set autoCorrect(value:Boolean):void;
        public native function get locale():String;
        public native function set locale(value:String):void;
        public native function get selectionActiveIndex():int;
        public native function get selectionAnchorIndex():int;
        public native function get stage():Stage;
        public native function set stage(stage:Stage):void;
        public native function get viewPort():Rectangle;
        public native function set viewPort(rect:Rectangle):void;
        public native function get visible():Boolean;
        public native function set visible(visible:Boolean):void;
        public native function assignFocus():void;
        public native function selectRange(anchorIndex:int, activeIndex:int):void;
        public native function drawViewPortToBitmapData(bitmap:BitmapData):void;
        public native function dispose():void;
    }
}
