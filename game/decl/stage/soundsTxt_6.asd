// A movie-clip symbol of the game's movie: its frame script stops the clip.
package index_vxl {
    import vexil.display.MovieClip;

    public dynamic class soundsTxt_6 extends MovieClip {
        public function soundsTxt_6();
        internal function frame1():* = forward(stop);
    }
}
