// NativeDragEvent: a step of a native drag-and-drop gesture, with the dragged clipboard, the allowed
// actions and the chosen action. The mouse button reads as down for every step but the drop and the end.
package vexil.events {
    import vexil.desktop.Clipboard;
    import vexil.desktop.NativeDragOptions;
    import vexil.display.InteractiveObject;

    public class NativeDragEvent extends MouseEvent {
        public static const NATIVE_DRAG_ENTER:String = "nativeDragEnter";
        public static const NATIVE_DRAG_OVER:String = "nativeDragOver";
        public static const NATIVE_DRAG_DROP:String = "nativeDragDrop";
        public static const NATIVE_DRAG_EXIT:String = "nativeDragExit";
        public static const NATIVE_DRAG_START:String = "nativeDragStart";
        public static const NATIVE_DRAG_UPDATE:String = "nativeDragUpdate";
        public static const NATIVE_DRAG_COMPLETE:String = "nativeDragComplete";

        public var clipboard:Clipboard;
        public var allowedActions:NativeDragOptions;
        public var dropAction:String;

        public function NativeDragEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = true, localX:Number = undefined, localY:Number = undefined, relatedObject:InteractiveObject = null, clipboard:Clipboard = null, allowedActions:NativeDragOptions = null, dropAction:String = null, controlKey:Boolean = false, altKey:Boolean = false, shiftKey:Boolean = false, commandKey:Boolean = false);
        override public function clone():Event
            = event_clone(NativeDragEvent, get type, get bubbles, get cancelable, super.localX, super.localY,
                get relatedObject, clipboard, allowedActions, dropAction, get controlKey, get altKey, get shiftKey,
                get commandKey);
        override public function toString():String
            = event_toString("NativeDragEvent", "type", "bubbles", "cancelable", "localX", "localY", "stageX",
                "stageY", "relatedObject", "clipboard", "allowedActions", "dropAction", "controlKey", "altKey",
                "shiftKey", "commandKey");
    }
}
