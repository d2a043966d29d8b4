// A movie-clip symbol of the game's movie: its frame script stops the clip.
package index_vxl {
    import vexil.display.MovieClip;

    public dynamic class gcTxt_8 extends MovieClip {
        public function gcTxt_8();
        internal function frame1():* = forward(stop);
    }
}
