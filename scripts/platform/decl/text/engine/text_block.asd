// TextBlock: a tree of content elements broken into text lines of a requested width. The layout is
// native; the constructor, the argument checks of line creation and the copying accessors of the
// justifier and the tab stops are script (the block never keeps the caller's objects).
package vexil.text.engine {
    [native(cls="TextBlockClass", instance="TextBlockObject")]
    [Version("10")]
    public final class TextBlock {
        public var userData:*;

        public function TextBlock(content:ContentElement = null, tabStops:Vector.<TabStop> = null, textJustifier:TextJustifier = null, lineRotation:String = "rotate0", baselineZero:String = "roman", bidiLevel:int = 0, applyNonLinearFontScaling:Boolean = true, baselineFontDescription:FontDescription = null, baselineFontSize:Number = 12);
        public native function get applyNonLinearFontScaling():Boolean;
        public native function set applyNonLinearFontScaling(value:Boolean):void;
        public native function get baselineFontDescription():FontDescription;
        public native function set baselineFontDescription(value:FontDescription):void;
        public native function get baselineFontSize():Number;
        public native function set baselineFontSize(value:Number):void;
        public native function get baselineZero():String;
        public native function set baselineZero(value:String):void;
        public native function get content():ContentElement;
        public native function set content(value:ContentElement):void;
        public native function get bidiLevel():int;
        public native function set bidiLevel(value:int):void;
        public native function get firstInvalidLine():TextLine;
        public native function get firstLine():TextLine;
        public native function get lastLine():TextLine;
        public native function get textLineCreationResult():String;
        public native function get lineRotation():String;
        public native function set lineRotation(value:String):void;
        private native function getTextJustifier():TextJustifier;
        private native function setTextJustifier(textJustifier:TextJustifier):void;
        private native function getTabStops():Vector.<TabStop>;
        private native function setTabStops(value:Vector.<TabStop>):void;
        public native function findNextAtomBoundary(afterCharIndex:int):int;
        public native function findPreviousAtomBoundary(beforeCharIndex:int):int;
        public native function findNextWordBoundary(afterCharIndex:int):int;
        public native function findPreviousWordBoundary(beforeCharIndex:int):int;
        public native function getTextLineAtCharIndex(charIndex:int):TextLine;
        private native function DoCreateTextLine(previousLine:TextLine, width:Number, lineOffset:Number = 0, fitSomething:Boolean = false, lineToReuse:TextLine = null):TextLine;
        [Version("10.1")]
        public native function releaseLineCreationData():void;
        public native function releaseLines(firstLine:TextLine, lastLine:TextLine):void;
        public native function dump():String;
        public function createTextLine(previousLine:TextLine = null, width:Number = 1000000, lineOffset:Number = 0, fitSomething:Boolean = false):TextLine;
        [Version("10.1")]
        public function recreateTextLine(textLine:TextLine, previousLine:TextLine = null, width:Number = 1000000, lineOffset:Number = 0, fitSomething:Boolean = false):TextLine;
        public function get textJustifier():TextJustifier;
        public function set textJustifier(value:TextJustifier):void;
        public function get tabStops():Vector.<TabStop>;
        public function set tabStops(value:Vector.<TabStop>):void;
    }
}
