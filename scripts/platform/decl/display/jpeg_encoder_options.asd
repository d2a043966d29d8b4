package vexil.display {
    [native(cls="JPEGEncoderOptionsClass", instance="JPEGEncoderOptionsObject")]
    [API(680)]
    public final class JPEGEncoderOptions {
        public var quality:uint;
        public function JPEGEncoderOptions(quality:uint = 80) = event_ctor(super(), quality = quality);
    }
}
