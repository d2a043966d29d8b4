// A movie-clip symbol of the game's movie: its frame script stops the clip.
package index_vxl {
    import vexil.display.MovieClip;

    public dynamic class aboutUsTxt_5 extends MovieClip {
        public function aboutUsTxt_5();
        internal function frame1():* = forward(stop);
    }
}
