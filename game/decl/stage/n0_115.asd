// A movie-clip symbol of the game's movie: its frame script stops the clip.
package index_vxl {
    import vexil.display.MovieClip;

    public dynamic class n0_115 extends MovieClip {
        public function n0_115();
        internal function frame1():* = forward(stop);
    }
}
