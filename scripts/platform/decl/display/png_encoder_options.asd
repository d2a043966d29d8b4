package vexil.display {
    [native(cls="PNGEncoderOptionsClass", instance="PNGEncoderOptionsObject")]
    [API(680)]
    public final class PNGEncoderOptions {
        public var fastCompression:Boolean;
        public function PNGEncoderOptions(fastCompression:Boolean = false) = event_ctor(super(), fastCompression = fastCompression);
    }
}
