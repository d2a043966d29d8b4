// A movie's script block over the platform library: a script class whose nearest native base is
// DisplayObjectContainer, and a static method whose code looks a platform class up by name.
package probe {
    import vexil.display.DisplayObjectContainer;

    public class Box extends DisplayObjectContainer {
        public static function alignClass():* {
            getlocal0
            pushscope
            getlex vexil.display::StageAlign
            returnvalue
        }
    }
}
