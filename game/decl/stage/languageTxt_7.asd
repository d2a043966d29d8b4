// A movie-clip symbol of the game's movie: its frame script stops the clip.
package index_vxl {
    import vexil.display.MovieClip;

    public dynamic class languageTxt_7 extends MovieClip {
        public function languageTxt_7();
        internal function frame1():* = forward(stop);
    }
}
