// A sprite that fills a rectangle, as one transparent shape or as a column of numbered stripes; the game's
// level list uses one as the scroll controller's touch area. Its constructor body is still to come.
package com.dovecrest.lib.ui.example.util {
    import vexil.display.Sprite;

    public class RectangleSprite extends Sprite {
        public function RectangleSprite(color:uint, x:int, y:int, width:int, height:int, stripeHeight:int = -1);
    }
}
