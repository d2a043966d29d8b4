// A movie's bitmap subclass whose height is always 77, so the tests see that rect reads the size through
// the object, and drawing-data objects of the movie's own classes, which Graphics draws none of.
package probe {
    import vexil.display.BitmapData;
    import vexil.display.IGraphicsData;
    import vexil.display.IGraphicsFill;
    import vexil.display.IGraphicsPath;
    import vexil.display.IGraphicsStroke;

    public class TallBitmap extends BitmapData {
        public function TallBitmap(width:int, height:int) {
            getlocal0
            pushscope
            getlocal0
            getlocal1
            getlocal2
            constructsuper 2
            returnvoid
        }
        override public function get height():int {
            pushbyte 77
            returnvalue
        }
    }
    public class PlainData implements IGraphicsData {
    }
    public class OtherFill implements IGraphicsData, IGraphicsFill {
    }
    public class OtherPath implements IGraphicsData, IGraphicsPath {
    }
    public class OtherStroke implements IGraphicsData, IGraphicsStroke {
    }
}
