// A movie-clip symbol of the game's movie: its frame script stops the clip.
package index_vxl {
    import vexil.display.MovieClip;

    public dynamic class followUsTxt_9 extends MovieClip {
        public function followUsTxt_9();
        internal function frame1():* = forward(stop);
    }
}
