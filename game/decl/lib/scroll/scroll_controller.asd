// The kinetic touch scroll controller: shows a window of a content object through its scrollRect, moves it
// under the finger, lets it glide with friction, springs back beyond the edges, pages and draws fading
// scroll bars. Declared here with its slots, constants and members; its method bodies are still to come
// (each call raises the not-implemented Error 1001 until then).
package com.dovecrest.lib.ui.scroll.mobile {
    import vexil.display.DisplayObject;
    import vexil.display.DisplayObjectContainer;
    import vexil.display.Shape;
    import vexil.events.Event;
    import vexil.events.EventDispatcher;
    import vexil.events.MouseEvent;
    import vexil.events.TimerEvent;
    import vexil.geom.Point;
    import vexil.geom.Rectangle;
    import vexil.utils.Timer;

    public class ScrollController extends EventDispatcher {
        public static const SCROLL_POSITION_CHANGE:String = "ScrollPositionChange";
        public static const PAGE_CHANGE:String = "PageChange";
        private static const SCROLLING_MIN_AMPLITUDE:Number = 1;
        private static const SCROLLING_MIN_SPEED:Number = 0.01;
        private static const SCROLLING_MAX_SPEED:Number = 4;
        private static const FREE_SCROLLING_FRICTION_COEF:Number = 0.0015;
        private static const BOUNCING_SPRING_RATE:Number = 0.02;
        private static const BOUNCING_FINGER_SLOW_DOWN_COEF:Number = 0.5;
        private static const FORCED_ANIMATED_SCROLLING_MIN_DURATION:Number = 150;
        private static const FORCED_ANIMATED_SCROLLING_MAX_SPEED:Number = 8;
        private static const SCROLLBAR_THICKNESS:Number = 8;
        private static const SCROLLBAR_MIN_LENGTH_WHEN_FREE:Number = 100;
        private static const SCROLLBAR_MIN_LENGTH_WHEN_BOUNCING:Number = 10;
        private static const SCROLLBAR_CORNER_RADIUS:Number = 10;
        private static const SCROLLBAR_SIDE_MARGIN:Number = 2;
        private static const SCROLLBAR_COLOR:uint = 0;
        private static const SCROLLBAR_ALPHA:Number = 0.5;
        private static const SCROLLBAR_FADEOUT_DELAY:Number = 250;

        private var enterFrameAdded:Boolean;
        public var verticalScrollingEnabled:Boolean;
        public var horizontalScrollingEnabled:Boolean;
        public var displayVerticalScrollbar:Boolean;
        public var displayHorizontalScrollbar:Boolean;
        public var pagingEnabled:Boolean;
        public var currentPage:Point;
        private var _cachedContentBounds:Rectangle;
        private var _content:DisplayObject;
        private var _container:DisplayObjectContainer;
        private var _scaleRatio:Number;
        private var _contentRect:Rectangle;
        private var _containerViewport:Rectangle;
        public var _verticalScrollBar:Shape;
        private var _horizontalScrollBar:Shape;
        private var _scrollBarFadeOutTimer:Timer;
        private var _touchingScreen:Boolean;
        private var _pendingTouch:Boolean;
        private var _previousFingerPosition:Point;
        private var _currentFingerPosition:Point;
        private var _timeOfLastFrame:Number;
        private var _timeOfLastMouseDown:Number;
        private var _speed:Point;
        private var _previousScrollPositions:Object;
        public var _forcedAnimatedScrolling:Boolean;
        private var _forcedAnimatedScrollingSpeed:Point;
        private var _forcedAnimatedScrollingTarget:Point;
        private var _scrollingLockedForPaging:Boolean;
        private var _movementStopped:Boolean;

        public function ScrollController();
        public function addScrollControll(content:DisplayObject, container:DisplayObjectContainer, containerViewport:Rectangle = null, contentRect:Rectangle = null, scaleRatio:Number = 1):void;
        public function removeScrollControll():void;
        public function scrollTo(position:Point, animated:Boolean = false):void;
        public function scrollToOrigin(animated:Boolean = false):void;
        public function scrollToTop(animated:Boolean = false):void;
        public function scrollToBottom(animated:Boolean = false):void;
        public function scrollToLeft(animated:Boolean = false):void;
        public function scrollToRight(animated:Boolean = false):void;
        public function scrollToPage(pageIndex:int, animated:Boolean = true):void;
        public function get scrollPosition():Point;
        public function get touchingScreen():Boolean;
        public function get speed():Point;
        public function get movementStopped():Boolean;
        public function get contentBounds():Rectangle;
        public function get contentRect():Rectangle;
        public function setContentRect(rect:Rectangle, animated:Boolean = false):void;
        public function get containerViewport():Rectangle;
        public function set containerViewport(value:Rectangle):void;
        public function pauseScrolling():void;
        public function resumeScrolling():void;

        // Geometry.
        private function get scrollingRelativePosition():Point;
        private function get bouncingLeftFromContent():Boolean;
        private function get bouncingRightFromContent():Boolean;
        private function get bouncingAboveContent():Boolean;
        private function get bouncingUnderContent():Boolean;
        private function get scrollingWithinContentArea():Boolean;

        // Motion.
        private function onMouseDown(event:MouseEvent):void;
        private function onMouseMove(event:MouseEvent):void;
        private function onMouseOut(event:MouseEvent):void;
        private function onMouseUp(event:MouseEvent):void;
        private function onEnterFrame(event:Event):void;
        private function manageFingerScrolling(timeStep:Number):void;
        private function manageFreeScrolling(timeStep:Number):void;
        private function manageForcedAnimatedScrolling(timeStep:Number):void;
        private function moveContentFromDelta(delta:Point, timeStep:Number, maxSpeedX:Number = 4, maxSpeedY:Number = 4, stopAfterwards:Boolean = false):void;
        private function stopMovement():void;
        private function managePaging():void;
        private function setCurrentPage(page:Point, animated:Boolean = true):void;

        // Scroll bars.
        private function initScrollBars():void;
        private function updateScrollBars():void;
        private function set verticalScrollBarLength(length:Number):void;
        private function set horizontalScrollBarLength(length:Number):void;
        private function get scrollBarFadeOutTimer():Timer;
        private function showScrollBars():void;
        private function hideScrollBars():void;
        private function onScrollBarFadeOutTimerComplete(event:TimerEvent):void;
        private function fadeOutScrollBar(event:Event):void;
    }
}
