// A movie-clip symbol of the game's movie: its frame script stops the clip.
package index_vxl {
    import vexil.display.MovieClip;

    public dynamic class fxBtn_123 extends MovieClip {
        public function fxBtn_123();
        internal function frame1():* = forward(stop);
    }
}
