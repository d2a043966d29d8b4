// A movie-clip symbol of the game's movie: its frame script stops the clip.
package index_vxl {
    import vexil.display.MovieClip;

    public dynamic class soonTxt_101 extends MovieClip {
        public function soonTxt_101();
        internal function frame1():* = forward(stop);
    }
}
