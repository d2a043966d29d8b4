// A movie-clip symbol that the game's code creates by class.
package {
    import vexil.display.MovieClip;
    import vexil.display.SimpleButton;

    public dynamic class warningMovieClip extends MovieClip {
        public var okBtn:SimpleButton;
        public var warningMassage:MovieClip;
    }
}
