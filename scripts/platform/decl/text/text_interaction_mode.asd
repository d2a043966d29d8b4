// TextInteractionMode: the interaction modes of a text field.
package vexil.text {
    [API(670)]
    public final class TextInteractionMode {
        public static const NORMAL:String = "normal";
        public static const SELECTION:String = "selection";
    }
}
