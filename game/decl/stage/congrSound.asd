// An embedded sound of the game's movie.
package {
    import vexil.media.Sound;

    public class congrSound extends Sound {
    }
}
