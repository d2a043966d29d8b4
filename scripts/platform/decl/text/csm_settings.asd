// CSMSettings: one entry of an advanced anti-aliasing table: a font size and its two cutoff values.
package vexil.text {
    [native(cls="CSMSettingsClass", instance="CSMSettingsObject")]
    public final class CSMSettings {
        public var fontSize:Number;
        public var insideCutoff:Number;
        public var outsideCutoff:Number;

        public function CSMSettings(fontSize:Number, insideCutoff:Number, outsideCutoff:Number)
            = event_ctor(super(), fontSize = fontSize, insideCutoff = insideCutoff, outsideCutoff = outsideCutoff);
    }
}
