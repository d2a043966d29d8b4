// A movie-clip symbol of the game's movie: its frame script stops the clip.
package index_vxl {
    import vexil.display.MovieClip;

    public dynamic class soundBtn_122 extends MovieClip {
        public function soundBtn_122();
        internal function frame1():* = forward(stop);
    }
}
