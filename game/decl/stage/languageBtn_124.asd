// A movie-clip symbol of the game's movie: its frame script stops the clip.
package index_vxl {
    import vexil.display.MovieClip;

    public dynamic class languageBtn_124 extends MovieClip {
        public function languageBtn_124();
        internal function frame1():* = forward(stop);
    }
}
