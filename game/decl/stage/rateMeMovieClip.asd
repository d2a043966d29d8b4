// A movie-clip symbol that the game's code creates by class.
package {
    import vexil.display.MovieClip;
    import vexil.display.SimpleButton;

    public dynamic class rateMeMovieClip extends MovieClip {
        public var t_letter:MovieClip;
        public var maybeBtn:SimpleButton;
        public var noBtn:SimpleButton;
        public var e_letter:MovieClip;
        public var rateMassage:MovieClip;
        public var k_letter:MovieClip;
        public var yesBtn:SimpleButton;
    }
}
