// A sprite that fills a rectangle, as one transparent shape or as a column of numbered stripes; the game's
// level list uses one as the scroll controller's touch area.
package com.dovecrest.lib.ui.example.util {
    uses name vexil.display.Shape;
    uses name vexil.text.TextField;
    uses name graphics;
    uses name beginFill;
    uses name drawRect;
    uses name endFill;
    uses name addChild;
    uses name x;
    uses name y;
    uses name height;
    uses name textColor;
    uses name text;
    import vexil.display.Sprite;

    public class RectangleSprite extends Sprite {
        public function RectangleSprite(color:uint, x:int, y:int, width:int, height:int, stripeHeight:int = -1);
    }
}
