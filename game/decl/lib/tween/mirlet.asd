// The tween: changes numeric properties of a target (or of every target of an array) along an ease, with
// callbacks; its static side keeps the registry of every target's tweens and resolves overwrites.
package com.quillmoss {
    import com.quillmoss.core.Animation;
    import com.quillmoss.core.PropTween;
    import com.quillmoss.easing.Ease;
    import vexil.display.Shape;
    import vexil.events.Event;
    import vexil.utils.Dictionary;

    public class Mirlet extends Animation {
        public static const version:String = "12.1.4";
        public static var defaultOverwrite:String = "auto";
        public static var defaultEase:Ease;
        public static var ticker:Shape;
        public static var _plugins:Object;
        public static var _onPluginEvent:Function;
        protected static var _tweenLookup:Dictionary;
        protected static var _reservedProps:Object;
        protected static var _overwriteLookup:Object;

        public var target:Object;
        public var ratio:Number;
        public var _propLookup:Object;
        public var _firstPT:PropTween;
        protected var _targets:Array;
        public var _ease:Ease;
        protected var _easeType:int;
        protected var _easePower:int;
        protected var _siblings:Array;
        protected var _overwrite:int;
        protected var _overwrittenProps:Object;
        protected var _notifyPluginsOfEnabled:Boolean;
        protected var _startAt:Mirlet;

        static function $cinit():void;
        public function Mirlet(target:Object, duration:Number, vars:Object);
        override public function render(time:Number, suppressEvents:Boolean = false, force:Boolean = false):void;
        override public function invalidate():*;
        override public function _enabled(enabled:Boolean, ignoreTimeline:Boolean = false):Boolean;
        override public function _kill(vars:Object = null, target:Object = null):Boolean;
        protected function _init():void;
        protected function _initProps(target:Object, propLookup:Object, siblings:Array, overwrittenProps:Object):Boolean;

        public static function to(target:Object, duration:Number, vars:Object):Mirlet;
        public static function from(target:Object, duration:Number, vars:Object):Mirlet;
        public static function fromTo(target:Object, duration:Number, fromVars:Object, toVars:Object):Mirlet;
        public static function set(target:Object, vars:Object):Mirlet;
        public static function delayedCall(delay:Number, callback:Function, params:Array = null, useFrames:Boolean = false):Mirlet;
        protected static function _prepVars(vars:Object, immediateRender:Boolean = false):Object;
        public static function getTweensOf(target:*, onlyActive:Boolean = false):Array;
        public static function killTweensOf(target:*, onlyActive:* = false, vars:Object = null):void;
        public static function killDelayedCallsTo(func:Function):void;
        protected static function _register(target:Object, tween:Mirlet = null, scrub:Boolean = false):Array;
        protected static function _applyOverwrite(target:Object, tween:Mirlet, props:Object, mode:int, siblings:Array):Boolean;
        private static function _checkOverlap(tween:Animation, reference:Number, zeroDur:Boolean):Number;
        private static function _dumpGarbage(event:Event):void;
    }
}
