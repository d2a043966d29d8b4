// A movie-clip symbol of the game's movie: its frame script stops the clip.
package index_vxl {
    import vexil.display.MovieClip;

    public dynamic class bg_1 extends MovieClip {
        public function bg_1();
        internal function frame1():* = forward(stop);
    }
}
