// BitmapFilter: the abstract base of the bitmap filters; only its subclasses are instantiated.
package vexil.filters {
    [native(cls="BitmapFilterClass", instance="BitmapFilterObject", construct="abstract")]
    public class BitmapFilter {
        public function clone():BitmapFilter = inert(null);
    }
}
