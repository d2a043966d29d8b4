// A movie-clip symbol of the game's movie: its frame script stops the clip.
package index_vxl {
    import vexil.display.MovieClip;

    public dynamic class n6_111 extends MovieClip {
        public function n6_111();
        internal function frame1():* = forward(stop);
    }
}
