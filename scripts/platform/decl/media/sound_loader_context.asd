// SoundLoaderContext: how long a streamed sound buffers and whether its policy file is checked.
package vexil.media {
    public class SoundLoaderContext {
        public var bufferTime:Number = 1000;
        public var checkPolicyFile:Boolean = false;
        public function SoundLoaderContext(bufferTime:Number = 1000, checkPolicyFile:Boolean = false)
            = event_ctor(super(), bufferTime = bufferTime, checkPolicyFile = checkPolicyFile);
    }
}
