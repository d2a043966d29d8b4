// The base of the tween plugins: a plugin keeps its own property list and sets it from the tween's ratio.
package com.quillmoss.plugins {
    uses name split;
    uses name hasOwnProperty;
    uses name soundTransform;
    uses name volume;
    uses name currentFrame;
    uses name gotoAndStop;
    uses name transform;
    uses name colorTransform;
    uses name color;
    uses name alphaMultiplier;
    uses name alphaOffset;
    uses name removeTint;
    uses name vexil.display.MovieClip;
    uses name vexil.display.DisplayObject;
    uses name vexil.geom.ColorTransform;
    uses string comma = ",";
    uses string underscore = "_";
    uses string volumeText = "volume";
    uses string soundTransformText = "soundTransform";
    uses string frameText = "frame";
    uses string tintText = "tint";
    uses string tintProps = "tint,colorTransform,removeTint";
    uses string frameProps = "frame,frameLabel,frameForward,frameBackward";
    uses string redMultiplier = "redMultiplier";
    uses string greenMultiplier = "greenMultiplier";
    uses string blueMultiplier = "blueMultiplier";
    uses string alphaMultiplierText = "alphaMultiplier";
    uses string redOffset = "redOffset";
    uses string greenOffset = "greenOffset";
    uses string blueOffset = "blueOffset";
    uses string alphaOffsetText = "alphaOffset";
    import com.quillmoss.Mirlet;
    import com.quillmoss.core.PropTween;

    public class TweenPlugin {
        public static const version:String = "12.0.13";
        public static const API:Number = 2;

        public var _propName:String;
        public var _overwriteProps:Array;
        public var _priority:int;
        protected var _firstPT:PropTween;

        public function TweenPlugin(props:String = "", priority:int = 0);
        public function _onInitTween(target:Object, value:*, tween:Mirlet):Boolean;
        protected function _addTween(target:Object, propName:String, start:Number, end:*, overwriteProp:String = null,
                                     rounding:Boolean = false):PropTween;
        public function setRatio(v:Number):void;
        public function _roundProps(lookup:Object, value:Boolean = true):void;
        public function _kill(lookup:Object):Boolean;
        public static function activate(plugins:Array):Boolean;
        private static function _onTweenEvent(type:String, tween:Mirlet):Boolean;
    }
}
