// BitmapFilterType: where a bevel or gradient filter is drawn relative to the object.
package vexil.filters {
    public final class BitmapFilterType {
        public static const INNER:String = "inner";
        public static const OUTER:String = "outer";
        public static const FULL:String = "full";
    }
}
