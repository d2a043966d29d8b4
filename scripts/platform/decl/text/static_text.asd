// StaticText: text placed by the timeline. Only the player creates it, while it builds the timeline's
// display objects.
package vexil.text {
    import vexil.display.DisplayObject;

    [native(cls="StaticTextClass", instance="StaticTextObject", construct="restricted-check")]
    [index(486)]
    public final class StaticText extends DisplayObject {
        public native function get text():String;
    }
}
