// FontMetrics: the measurements of a font at the size of an element format.
package vexil.text.engine {
    import vexil.geom.Rectangle;

    [Version("10")]
    public final class FontMetrics {
        public var emBox:Rectangle;
        public var strikethroughOffset:Number;
        public var strikethroughThickness:Number;
        public var underlineOffset:Number;
        public var underlineThickness:Number;
        public var subscriptOffset:Number;
        public var subscriptScale:Number;
        public var superscriptOffset:Number;
        public var superscriptScale:Number;
        [API(674)]
        public var lineGap:Number;

        public function FontMetrics(emBox:Rectangle, strikethroughOffset:Number, strikethroughThickness:Number, underlineOffset:Number, underlineThickness:Number, subscriptOffset:Number, subscriptScale:Number, superscriptOffset:Number, superscriptScale:Number, lineGap:Number = 0)
            = event_ctor(super(), emBox = emBox, strikethroughOffset = strikethroughOffset,
                         strikethroughThickness = strikethroughThickness, underlineOffset = underlineOffset,
                         underlineThickness = underlineThickness, subscriptOffset = subscriptOffset,
                         subscriptScale = subscriptScale, superscriptOffset = superscriptOffset,
                         superscriptScale = superscriptScale, lineGap = lineGap);
    }
}
