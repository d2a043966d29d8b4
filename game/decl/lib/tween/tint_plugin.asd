package com.quillmoss.plugins {
    import com.quillmoss.Mirlet;
    import vexil.geom.ColorTransform;
    import vexil.geom.Transform;

    public class TintPlugin extends TweenPlugin {
        public static const API:Number = 2;
        protected static var _props:Array;

        protected var _transform:Transform;

        static function $cinit():void;
        public function TintPlugin();
        override public function _onInitTween(target:Object, value:*, tween:Mirlet):Boolean;
        public function _init(start:ColorTransform, end:ColorTransform):void;
        override public function setRatio(v:Number):void;
    }
}
