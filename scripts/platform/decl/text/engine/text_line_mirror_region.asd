// TextLineMirrorRegion: the part of a text line that an element with an event mirror covers. Made only
// by the text line natives.
package vexil.text.engine {
    import vexil.events.EventDispatcher;
    import vexil.geom.Rectangle;

    [native(cls="TextLineMirrorRegionClass", instance="TextLineMirrorRegionObject", construct="native")]
    [Version("10")]
    public final class TextLineMirrorRegion {
        public native function get textLine():TextLine;
        public native function get nextRegion():TextLineMirrorRegion;
        public native function get previousRegion():TextLineMirrorRegion;
        public native function get mirror():EventDispatcher;
        public native function get element():ContentElement;
        public native function get bounds():Rectangle;
    }
}
