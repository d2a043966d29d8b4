// TextSnapshot: read access to the static text of a movie clip, with a selection state per character.
// Snapshots are made natively by the clip.
package vexil.text {
    [native(cls="TextSnapshotClass", instance="TextSnapshotObject", construct="native")]
    public class TextSnapshot {
        public native function findText(beginIndex:int, textToFind:String, caseSensitive:Boolean):int;
        public native function get charCount():int;
        public native function getSelected(beginIndex:int, endIndex:int):Boolean;
        public native function getSelectedText(includeLineEndings:Boolean = false):String;
        public native function getText(beginIndex:int, endIndex:int, includeLineEndings:Boolean = false):String;
        public native function getTextRunInfo(beginIndex:int, endIndex:int):Array;
        public native function hitTestTextNearPos(x:Number, y:Number, maxDistance:Number = 0):Number;
        public native function setSelectColor(hexColor:uint = 16776960):void;
        public native function setSelected(beginIndex:int, endIndex:int, select:Boolean):void;
    }
}
