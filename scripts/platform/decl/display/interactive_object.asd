// A display object that takes input: tab order and focus, mouse and soft-keyboard settings, and its pop-up
// menu. The menu machinery is script: a non-container listens for "contextMenu" from its construction (a
// container once its menu is assigned), a text field builds its edit menu lazily, and the listener shows the
// menu with its clipboard items brought up to date.
package vexil.display {
    import vexil.geom.Rectangle;
    import vexil.events.Event;
    import vexil.events.MouseEvent;
    import vexil.accessibility.AccessibilityImplementation;
    import vexil.ui.ContextMenuClipboardItems;

    [native(cls="InteractiveObjectClass", instance="InteractiveObject", construct="abstract-restricted")]
    [Event(name="softKeyboardDeactivate", type="vexil.events.SoftKeyboardEvent")]
    [Event(name="softKeyboardActivate", type="vexil.events.SoftKeyboardEvent")]
    [Event(name="softKeyboardActivating", type="vexil.events.SoftKeyboardEvent")]
    [Event(name="textInput", type="vexil.events.TextEvent")]
    [Event(name="imeStartComposition", type="vexil.events.IMEEvent")]
    [Event(name="contextMenu", type="vexil.events.MouseEvent")]
    [Event(name="nativeDragComplete", type="vexil.events.NativeDragEvent")]
    [Event(name="nativeDragUpdate", type="vexil.events.NativeDragEvent")]
    [Event(name="nativeDragStart", type="vexil.events.NativeDragEvent")]
    [Event(name="nativeDragExit", type="vexil.events.NativeDragEvent")]
    [Event(name="nativeDragDrop", type="vexil.events.NativeDragEvent")]
    [Event(name="nativeDragOver", type="vexil.events.NativeDragEvent")]
    [Event(name="nativeDragEnter", type="vexil.events.NativeDragEvent")]
    [Event(name="tabIndexChange", type="vexil.events.Event")]
    [Event(name="tabEnabledChange", type="vexil.events.Event")]
    [Event(name="tabChildrenChange", type="vexil.events.Event")]
    [Event(name="keyUp", type="vexil.events.KeyboardEvent")]
    [Event(name="keyDown", type="vexil.events.KeyboardEvent")]
    [Event(name="rightMouseUp", type="vexil.events.MouseEvent")]
    [Event(name="rightMouseDown", type="vexil.events.MouseEvent")]
    [Event(name="rightClick", type="vexil.events.MouseEvent")]
    [Event(name="middleMouseUp", type="vexil.events.MouseEvent")]
    [Event(name="middleMouseDown", type="vexil.events.MouseEvent")]
    [Event(name="middleClick", type="vexil.events.MouseEvent")]
    [Event(name="gestureDirectionalTap", type="vexil.events.TransformGestureEvent")]
    [Event(name="gestureSwipe", type="vexil.events.TransformGestureEvent")]
    [Event(name="gestureZoom", type="vexil.events.TransformGestureEvent")]
    [Event(name="gestureRotate", type="vexil.events.TransformGestureEvent")]
    [Event(name="gestureTap", type="vexil.events.TapGestureEvent")]
    [Event(name="gesturePan", type="vexil.events.TransformGestureEvent")]
    [Event(name="gestureLongPress", type="vexil.events.TapGestureEvent")]
    [Event(name="touchTap", type="vexil.events.TouchEvent")]
    [Event(name="touchRollOver", type="vexil.events.TouchEvent")]
    [Event(name="touchRollOut", type="vexil.events.TouchEvent")]
    [Event(name="touchOver", type="vexil.events.TouchEvent")]
    [Event(name="touchOut", type="vexil.events.TouchEvent")]
    [Event(name="proximityRollOver", type="vexil.events.TouchEvent")]
    [Event(name="proximityRollOut", type="vexil.events.TouchEvent")]
    [Event(name="proximityOver", type="vexil.events.TouchEvent")]
    [Event(name="proximityOut", type="vexil.events.TouchEvent")]
    [Event(name="proximityMove", type="vexil.events.TouchEvent")]
    [Event(name="proximityEnd", type="vexil.events.TouchEvent")]
    [Event(name="proximityBegin", type="vexil.events.TouchEvent")]
    [Event(name="touchMove", type="vexil.events.TouchEvent")]
    [Event(name="touchEnd", type="vexil.events.TouchEvent")]
    [Event(name="touchBegin", type="vexil.events.TouchEvent")]
    [Event(name="rollOver", type="vexil.events.MouseEvent")]
    [Event(name="rollOut", type="vexil.events.MouseEvent")]
    [Event(name="mouseWheel", type="vexil.events.MouseEvent")]
    [Event(name="releaseOutside", type="vexil.events.MouseEvent")]
    [Event(name="mouseUp", type="vexil.events.MouseEvent")]
    [Event(name="mouseOver", type="vexil.events.MouseEvent")]
    [Event(name="mouseOut", type="vexil.events.MouseEvent")]
    [Event(name="mouseMove", type="vexil.events.MouseEvent")]
    [Event(name="mouseDown", type="vexil.events.MouseEvent")]
    [Event(name="doubleClick", type="vexil.events.MouseEvent")]
    [Event(name="click", type="vexil.events.MouseEvent")]
    [Event(name="mouseFocusChange", type="vexil.events.FocusEvent")]
    [Event(name="keyFocusChange", type="vexil.events.FocusEvent")]
    [Event(name="focusOut", type="vexil.events.FocusEvent")]
    [Event(name="focusIn", type="vexil.events.FocusEvent")]
    [Event(name="selectAll", type="vexil.events.Event")]
    [Event(name="paste", type="vexil.events.Event")]
    [Event(name="cut", type="vexil.events.Event")]
    [Event(name="copy", type="vexil.events.Event")]
    [Event(name="clear", type="vexil.events.Event")]
    public class InteractiveObject extends DisplayObject {
        // Registers the "contextMenu" listener unless this object is a container.
        public function InteractiveObject();

        public native function get tabEnabled():Boolean;
        public native function set tabEnabled(enabled:Boolean):void;
        public native function get tabIndex():int;
        public native function set tabIndex(index:int):void;
        public native function get focusRect():Object;
        public native function set focusRect(focusRect:Object):void;
        public native function get mouseEnabled():Boolean;
        public native function set mouseEnabled(enabled:Boolean):void;
        public native function get doubleClickEnabled():Boolean;
        public native function set doubleClickEnabled(enabled:Boolean):void;
        [Inspectable(environment="none")]
        public native function get accessibilityImplementation():AccessibilityImplementation;
        public native function set accessibilityImplementation(value:AccessibilityImplementation):void;
        [API(670)]
        public native function get softKeyboardInputAreaOfInterest():Rectangle;
        [API(670)]
        public native function set softKeyboardInputAreaOfInterest(value:Rectangle):void;
        [API(670)]
        public native function get needsSoftKeyboard():Boolean;
        [API(670)]
        public native function set needsSoftKeyboard(value:Boolean):void;
        [API(670)]
        public native function requestSoftKeyboard():Boolean;

        // The menu that contextMenu answers: the one assigned, or the one built for a text field.
        private var m_contextMenu:NativeMenu;
        // The clipboard branch reaches this object's private clipboardItems and configureClipboardItems
        // late-bound, as code inside the class sees them.
        [late("call", "clipboardItems", "clipboardMenu", "configureClipboardItems", "hasOwnProperty")]
        public function get contextMenu():NativeMenu;
        public function set contextMenu(cm:NativeMenu):void;
        private native function _getEditString(key:String):String;
        private native function _doCommand(command:String):void;

        // The items of the default edit menu, once it has been built.
        private var _cutItem:NativeMenuItem;
        private var _copyItem:NativeMenuItem;
        private var _deleteItem:NativeMenuItem;
        private var _pasteItem:NativeMenuItem;
        private var _selectAllItem:NativeMenuItem;
        // The default edit menu lives in the activation that its five command closures capture, together
        // with this object, whose _doCommand each of them looks up through that scope.
        [activation(menu="NativeMenu")]
        [late("_doCommand")]
        private function _defaultKP9ContextMenu():NativeMenu;
        closure function cutCommand(event:Event):void;
        closure function copyCommand(event:Event):void;
        closure function pasteCommand(event:Event):void;
        closure function clearCommand(event:Event):void;
        closure function selectAllCommand(event:Event):void;
        [late("link", "call", "clipboardItems", "configureClipboardItems", "hasOwnProperty")]
        private function onContextMenuEvent(event:MouseEvent):void;
        private native function _setContextMenuOwner():void;
        private native function _isRichTextEditor():Boolean;
        private native function _getTextLinkAtMouse(event:MouseEvent):String;
        private function get clipboardItems():ContextMenuClipboardItems;
        private function configureClipboardItems(items:ContextMenuClipboardItems):*;
        private native function _textCanCut():Boolean;
        private native function _textCanCopy():Boolean;
        private native function _textCanPaste():Boolean;
        private native function _textCanClear():Boolean;
        [API(713)]
        public native function set softKeyboard(value:String):void;
        [API(713)]
        public native function get softKeyboard():String;
    }
}
