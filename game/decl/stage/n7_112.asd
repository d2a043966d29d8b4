// A movie-clip symbol of the game's movie: its frame script stops the clip.
package index_vxl {
    import vexil.display.MovieClip;

    public dynamic class n7_112 extends MovieClip {
        public function n7_112();
        internal function frame1():* = forward(stop);
    }
}
