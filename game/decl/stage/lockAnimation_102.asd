// A movie-clip symbol of the game's movie: its frame script stops the clip.
package index_vxl {
    import vexil.display.MovieClip;

    public dynamic class lockAnimation_102 extends MovieClip {
        public function lockAnimation_102();
        internal function frame30():* = forward(stop);
    }
}
