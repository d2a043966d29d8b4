// A movie-clip symbol of the game's movie: its frame script stops the clip.
package index_vxl {
    import vexil.display.MovieClip;

    public dynamic class welcomeTxt_12 extends MovieClip {
        public var handSign:MovieClip;

        public function welcomeTxt_12();
        internal function frame1():* = forward(stop);
    }
}
