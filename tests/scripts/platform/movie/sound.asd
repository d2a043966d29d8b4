// A movie's sound subclasses: one whose load override counts the calls its constructor makes, and one
// whose loader context is null.
package probe {
    import vexil.media.Sound;
    import vexil.media.SoundLoaderContext;
    import vexil.net.URLRequest;

    public class CountingSound extends Sound {
        public static var loads:int;
        public function CountingSound() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }
        override public function load(stream:URLRequest, context:SoundLoaderContext = null):void {
            getlex probe::CountingSound
            dup
            getproperty loads
            increment_i
            setproperty loads
            returnvoid
        }
    }
    public class ContextlessSound extends Sound {
        public function ContextlessSound() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }
        override protected function _buildLoaderContext(context:SoundLoaderContext):SoundLoaderContext {
            pushnull
            returnvalue
        }
    }
}
