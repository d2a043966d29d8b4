// A movie-clip symbol of the game's movie: its frame script stops the clip.
package index_vxl {
    import vexil.display.MovieClip;
    import vexil.display.SimpleButton;

    public dynamic class infoPanel2_121 extends MovieClip {
        public var fbBtn:SimpleButton;
        public var fxBtn:MovieClip;
        public var gameCenterBtn:SimpleButton;
        public var languageBtn:MovieClip;
        public var soundBtn:MovieClip;
        public var twBtn:SimpleButton;

        public function infoPanel2_121();
        internal function frame1():* = forward(stop);
    }
}
