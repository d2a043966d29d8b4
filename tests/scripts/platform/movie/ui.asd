// A movie's subclasses of the platform's menu and filter classes: a context-menu item whose label getter
// throws (so a read of it shows), and a convolution filter of its own.
package probe {
    import vexil.filters.ConvolutionFilter;
    import vexil.ui.ContextMenuItem;

    public class ThrowingLabelItem extends ContextMenuItem {
        public function ThrowingLabelItem() {
            getlocal0
            pushscope
            getlocal0
            pushstring "caption"
            constructsuper 1
            returnvoid
        }
        override public function get label():String {
            pushstring "label read"
            throw
        }
    }
    public class SharpenFilter extends ConvolutionFilter {
        public function SharpenFilter() {
            getlocal0
            pushscope
            getlocal0
            pushbyte 3
            pushbyte 1
            constructsuper 2
            returnvoid
        }
    }
}
