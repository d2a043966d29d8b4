package vexil.display {
    [native(cls="JPEGXREncoderOptionsClass", instance="JPEGXREncoderOptionsObject")]
    [API(680)]
    public final class JPEGXREncoderOptions {
        public var quantization:uint;
        public var colorSpace:String;
        public var trimFlexBits:uint;
        public function JPEGXREncoderOptions(quantization:uint = 20, colorSpace:String = "auto", trimFlexBits:uint = 0)
            = event_ctor(super(), quantization = quantization, colorSpace = colorSpace, trimFlexBits = trimFlexBits);
    }
}
