// The base of the tween plugins: a plugin keeps its own property list and sets it from the tween's ratio.
package com.quillmoss.plugins {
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
