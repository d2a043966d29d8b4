// A movie-clip symbol of the game's movie: its frame script stops the clip.
package index_vxl {
    import vexil.display.MovieClip;

    public dynamic class levelBtn_104 extends MovieClip {
        public var r1:MovieClip;
        public var r2:MovieClip;

        public function levelBtn_104();
        internal function frame1():* = forward(stop);
    }
}
