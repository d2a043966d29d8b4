// CompositionAttributeRange: a range of the text being composed by an input method, with its attributes.
package vexil.text.ime {
    [Version("10.1")]
    public final class CompositionAttributeRange {
        public var relativeStart:int;
        public var relativeEnd:int;
        public var selected:Boolean;
        public var converted:Boolean;

        public function CompositionAttributeRange(relativeStart:int, relativeEnd:int, selected:Boolean, converted:Boolean)
            = event_ctor(super(), relativeStart = relativeStart, relativeEnd = relativeEnd, selected = selected,
                         converted = converted);
    }
}
