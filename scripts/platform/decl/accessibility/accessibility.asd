// Static queries and notifications of the assistive-technology bridge.
package vexil.accessibility {
    import vexil.display.DisplayObject;

    [native(cls="AccessibilityClass", construct="none")]
    public final class Accessibility {
        public static native function get active():Boolean;
        public static native function sendEvent(source:DisplayObject, childID:uint, eventType:uint, nonHTML:Boolean = false):void;
        public static native function updateProperties():void;
    }
}
