// TextLine: one line that a text block made, a display object container whose children are the graphics
// of the line. Made only by the block's line creation; it refuses the focus and menu settings of
// interactive objects.
package vexil.text.engine {
    import vexil.display.DisplayObject;
    import vexil.display.DisplayObjectContainer;
    import vexil.display.NativeMenu;
    import vexil.events.EventDispatcher;
    import vexil.geom.Rectangle;

    [native(cls="TextLineClass", instance="TextLineObject", construct="native")]
    [Version("10")]
    public final class TextLine extends DisplayObjectContainer {
        public static const MAX_LINE_WIDTH:int = 1000000;
        public var userData:*;

        public function TextLine() = base_ctor();
        public native function get textBlock():TextBlock;
        public native function get hasGraphicElement():Boolean;
        [Version("10.1")]
        public native function get hasTabs():Boolean;
        public native function get nextLine():TextLine;
        public native function get previousLine():TextLine;
        public native function get ascent():Number;
        public native function get descent():Number;
        public native function get textHeight():Number;
        public native function get textWidth():Number;
        [API(670)]
        public native function get totalAscent():Number;
        [API(670)]
        public native function get totalDescent():Number;
        [API(670)]
        public native function get totalHeight():Number;
        public native function get textBlockBeginIndex():int;
        public native function get rawTextLength():int;
        public native function get specifiedWidth():Number;
        public native function get unjustifiedTextWidth():Number;
        public native function get atomCount():int;
        public native function get mirrorRegions():Vector.<TextLineMirrorRegion>;
        public native function get validity():String;
        public native function set validity(value:String):void;
        public native function getAtomIndexAtPoint(stageX:Number, stageY:Number):int;
        public native function getAtomIndexAtCharIndex(charIndex:int):int;
        public native function getAtomBounds(atomIndex:int):Rectangle;
        public native function getAtomBidiLevel(atomIndex:int):int;
        public native function getAtomTextRotation(atomIndex:int):String;
        public native function getAtomTextBlockBeginIndex(atomIndex:int):int;
        public native function getAtomTextBlockEndIndex(atomIndex:int):int;
        public native function getAtomCenter(atomIndex:int):Number;
        public native function getAtomWordBoundaryOnLeft(atomIndex:int):Boolean;
        public native function getAtomGraphic(atomIndex:int):DisplayObject;
        public native function getBaselinePosition(baseline:String):Number;
        public native function dump():String;
        public function getMirrorRegion(mirror:EventDispatcher):TextLineMirrorRegion;
        [Deprecated]
        public function flushAtomData():void = empty();
        public override function set focusRect(value:Object):void = refuse(2181);
        public override function set tabChildren(value:Boolean):void = refuse(2181);
        public override function set tabEnabled(value:Boolean):void = refuse(2181);
        public override function set tabIndex(value:int):void = refuse(2181);
        public override function set contextMenu(value:NativeMenu):void = refuse(2181);
    }
}
