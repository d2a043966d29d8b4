package com.quillmoss.plugins {
    import com.quillmoss.Mirlet;
    import vexil.media.SoundTransform;

    public class VolumePlugin extends TweenPlugin {
        public static const API:Number = 2;

        protected var _target:Object;
        protected var _st:SoundTransform;

        public function VolumePlugin();
        override public function _onInitTween(target:Object, value:*, tween:Mirlet):Boolean;
        override public function setRatio(v:Number):void;
    }
}
