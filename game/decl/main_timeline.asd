// The root movie's document class, the holder of the game's state, and the block's entry script. The game
// names the game-center facade, whose block and the blocks it needs load with this one.
package index_vxl {
    uses dependent gamecenter_controller;
    uses name addFrameScript;
    import vexil.display.MovieClip;

    public dynamic class MainTimeline extends MovieClip {
    }
}
