// A movie-clip symbol that the game's code creates by class.
package {
    import vexil.display.MovieClip;

    public dynamic class particlePiece extends MovieClip {
    }
}
