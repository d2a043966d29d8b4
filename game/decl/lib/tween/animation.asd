// The time base of the tween engine: every tween and timeline is an Animation, and the two root
// timelines (seconds and frames) are rendered from the ticker's enter-frame listener.
// The getter-setters are marked [arguments]: called without an argument they answer the value, so they
// must tell an omitted argument from one passed as its default.
package com.quillmoss.core {
    uses name concat;
    uses name substr;
    uses name join;
    uses name addEventListener;
    uses name dispatchEvent;
    uses name vexil.display.Shape;
    uses name vexil.events.Event;
    uses name vexil.utils.getTimer;
    uses name _isQMVars;
    uses name delay;
    uses name useFrames;
    uses string selfToken = "{self}";
    uses string tick = "tick";
    uses string enterFrame = "enterFrame";
    uses string on = "on";
    uses string paramsSuffix = "Params";
    uses string onUpdate = "onUpdate";
    uses string empty = "";
    uses string normal = "normal";
    import vexil.display.Shape;
    import vexil.events.Event;

    public class Animation {
        public static const version:String = "12.1.1";
        public static var ticker:Shape;
        public static var _rootTimeline:SimpleTimeline;
        public static var _rootFramesTimeline:SimpleTimeline;
        public static var _rootFrame:Number = -1;
        public static var _tickEvent:Event;
        public static var _tinyNum:Number = 1e-10;

        public var vars:Object;
        public var data:*;
        public var timeline:SimpleTimeline;
        public var _timeline:SimpleTimeline;
        public var _next:Animation;
        public var _prev:Animation;
        public var _startTime:Number;
        public var _time:Number;
        public var _totalTime:Number;
        public var _duration:Number;
        public var _totalDuration:Number;
        public var _delay:Number;
        public var _rawPrevTime:Number;
        public var _pauseTime:Number;
        public var _timeScale:Number;
        public var _active:Boolean;
        public var _gc:Boolean;
        public var _initted:Boolean;
        public var _reversed:Boolean;
        public var _dirty:Boolean;
        public var _paused:Boolean;
        protected var _onUpdate:Function;

        static function $cinit():void;
        public function Animation(duration:Number = 0, vars:Object = null);
        public function play(from:* = null, suppressEvents:Boolean = true):*;
        public function pause(from:* = null, suppressEvents:Boolean = true):*;
        public function resume(from:* = null, suppressEvents:Boolean = true):*;
        public function seek(time:*, suppressEvents:Boolean = true):*;
        public function restart(includeDelay:Boolean = false, suppressEvents:Boolean = true):*;
        public function reverse(from:* = null, suppressEvents:Boolean = true):*;
        public function render(time:Number, suppressEvents:Boolean = false, force:Boolean = false):void;
        public function invalidate():*;
        public function isActive():Boolean;
        public function _enabled(enabled:Boolean, ignoreTimeline:Boolean = false):Boolean;
        public function _kill(vars:Object = null, target:Object = null):Boolean;
        public function kill(vars:Object = null, target:Object = null):*;
        protected function _uncache(includeSelf:Boolean):*;
        protected function _swapSelfInParams(params:Array):Array;
        [arguments]
        public function eventCallback(type:String, callback:Function = null, params:Array = null):*;
        [arguments]
        public function delay(value:Number = NaN):*;
        [arguments]
        public function duration(value:Number = NaN):*;
        [arguments]
        public function totalDuration(value:Number = NaN):*;
        [arguments]
        public function time(value:Number = NaN, suppressEvents:Boolean = false):*;
        [arguments]
        public function totalTime(time:Number = NaN, suppressEvents:Boolean = false, uncapped:Boolean = false):*;
        [arguments]
        public function progress(value:Number = NaN, suppressEvents:Boolean = false):*;
        [arguments]
        public function totalProgress(value:Number = NaN, suppressEvents:Boolean = false):*;
        [arguments]
        public function startTime(value:Number = NaN):*;
        [arguments]
        public function timeScale(value:Number = NaN):*;
        [arguments]
        public function reversed(value:Boolean = false):*;
        [arguments]
        public function paused(value:Boolean = false):*;
        public static function _updateRoot(event:Event = null):void;
    }
}
