package com.quillmoss.plugins {
    import com.quillmoss.Mirlet;
    import vexil.display.MovieClip;

    public class FramePlugin extends TweenPlugin {
        public static const API:Number = 2;

        public var frame:int;
        protected var _target:MovieClip;

        public function FramePlugin();
        override public function _onInitTween(target:Object, value:*, tween:Mirlet):Boolean;
        override public function setRatio(v:Number):void;
    }
}
