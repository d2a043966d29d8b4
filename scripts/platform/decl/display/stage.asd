// The root of a window's display list, created by the player. Setters that make no sense for the root
// refuse with IllegalOperationError 2071; the members that add or inspect children or listeners first check
// that the caller may touch the stage owner's content (requireOwnerPermissions) and then run the inherited
// operation; the window settings are natives.
package vexil.display {
    import vexil.events.Event;
    import vexil.geom.Rectangle;
    import vexil.geom.Transform;
    import vexil.text.TextSnapshot;
    import vexil.accessibility.AccessibilityProperties;
    import vexil.accessibility.AccessibilityImplementation;
    import vexil.media.StageVideo;

    // The directions that Stage.assignFocus accepts.
    [API(661)]
    public final class FocusDirection {
        public static const TOP:String = "top";
        public static const BOTTOM:String = "bottom";
        public static const NONE:String = "none";
    }

    [native(cls="StageClass", instance="StageObject", construct="native")]
    [index(515)]
    [Event(name="stageVideoAvailability", type="vexil.events.StageVideoAvailabilityEvent")]
    [Event(name="orientationChange", type="vexil.events.StageOrientationEvent")]
    [Event(name="orientationChanging", type="vexil.events.StageOrientationEvent")]
    [Event(name="VsyncStateChangeAvailability", type="vexil.events.VsyncStateChangeAvailabilityEvent")]
    [Event(name="fullScreen", type="vexil.events.FullScreenEvent")]
    [Event(name="browserZoomChange", type="vexil.events.Event")]
    [Event(name="resize", type="vexil.events.Event")]
    [Event(name="mouseLeave", type="vexil.events.Event")]
    public class Stage extends DisplayObjectContainer {
        private static const kInvalidParamError:uint = 2004;
        [API(668)] [Version("tarro2.0")]
        public static native function get supportsOrientationChange():Boolean;

        [Exclude(name="y", kind="property")]
        [Exclude(name="x", kind="property")]
        [Exclude(name="visible", kind="property")]
        [Exclude(name="transform", kind="property")]
        [Exclude(name="tabIndex", kind="property")]
        [Exclude(name="tabEnabled", kind="property")]
        [Exclude(name="scrollRect", kind="property")]
        [Exclude(name="scaleY", kind="property")]
        [Exclude(name="scaleX", kind="property")]
        [Exclude(name="scale9Grid", kind="property")]
        [Exclude(name="rotation", kind="property")]
        [Exclude(name="opaqueBackground", kind="property")]
        [Exclude(name="name", kind="property")]
        [Exclude(name="mouseEnabled", kind="property")]
        [Exclude(name="mask", kind="property")]
        [Exclude(name="loaderInfo", kind="property")]
        [Exclude(name="focusRect", kind="property")]
        [Exclude(name="filters", kind="property")]
        [Exclude(name="contextMenu", kind="property")]
        [Exclude(name="cacheAsBitmap", kind="property")]
        [Exclude(name="blendMode", kind="property")]
        [Exclude(name="alpha", kind="property")]
        [Exclude(name="accessibilityProperties", kind="property")]
        [Exclude(name="accessibilityImplementation", kind="property")]
        public native function get frameRate():Number;
        public native function set frameRate(value:Number):void;
        public native function invalidate():void;
        public native function get scaleMode():String;
        public native function set scaleMode(value:String):void;
        public native function get align():String;
        public native function set align(value:String):void;
        public native function get stageWidth():int;
        public native function set stageWidth(value:int):void;
        public native function get stageHeight():int;
        public native function set stageHeight(value:int):void;
        public native function get showDefaultContextMenu():Boolean;
        public native function set showDefaultContextMenu(value:Boolean):void;
        public native function get focus():InteractiveObject;
        public native function set focus(newFocus:InteractiveObject):void;
        [API(662)] [Version("10")]
        public native function get colorCorrection():String;
        [API(662)] [Version("10")]
        public native function set colorCorrection(value:String):void;
        [API(662)] [Version("10")]
        public native function get colorCorrectionSupport():String;
        public native function isFocusInaccessible():Boolean;
        public native function get stageFocusRect():Boolean;
        public native function set stageFocusRect(on:Boolean):void;
        public native function get quality():String;
        public native function set quality(value:String):void;
        public native function get displayState():String;
        public native function set displayState(value:String):void;
        public native function get fullScreenSourceRect():Rectangle;
        public native function set fullScreenSourceRect(value:Rectangle):void;
        [API(678)]
        public native function get mouseLock():Boolean;
        [API(678)]
        public native function set mouseLock(value:Boolean):void;
        [API(667)]
        public native function get stageVideos():Vector.<StageVideo>;
        [API(674)]
        public native function get stage3Ds():Vector.<Stage3D>;
        [API(670)]
        public native function get color():uint;
        [API(670)]
        public native function set color(color:uint):void;
        public native function get fullScreenWidth():uint;
        public native function get fullScreenHeight():uint;
        [API(665)] [Version("10.0.32")]
        public native function get wmodeGPU():Boolean;
        [API(670)]
        public native function get softKeyboardRect():Rectangle;

        // Refused: the root cannot be renamed, masked, hidden, moved, scaled, rotated or styled.
        override public function set name(value:String):void = refuse(2071);
        override public function set mask(value:DisplayObject):void = refuse(2071);
        override public function set visible(value:Boolean):void = refuse(2071);
        override public function set x(value:Number):void = refuse(2071);
        override public function set y(value:Number):void = refuse(2071);
        [API(662)] [Version("10")]
        override public function set z(value:Number):void = refuse(2071);
        override public function set scaleX(value:Number):void = refuse(2071);
        override public function set scaleY(value:Number):void = refuse(2071);
        [API(662)] [Version("10")]
        override public function set scaleZ(value:Number):void = refuse(2071);
        override public function set rotation(value:Number):void = refuse(2071);
        [API(662)] [Version("10")]
        override public function set rotationX(value:Number):void = refuse(2071);
        [API(662)] [Version("10")]
        override public function set rotationY(value:Number):void = refuse(2071);
        [API(662)] [Version("10")]
        override public function set rotationZ(value:Number):void = refuse(2071);
        override public function set alpha(value:Number):void = refuse(2071);
        override public function set cacheAsBitmap(value:Boolean):void = refuse(2071);
        override public function set opaqueBackground(value:Object):void = refuse(2071);
        override public function set scrollRect(value:Rectangle):void = refuse(2071);
        override public function set filters(value:Array):void = refuse(2071);
        override public function set blendMode(value:String):void = refuse(2071);
        override public function set transform(value:Transform):void = refuse(2071);
        override public function set accessibilityProperties(value:AccessibilityProperties):void = refuse(2071);
        override public function set scale9Grid(value:Rectangle):void = refuse(2071);
        override public function set tabEnabled(value:Boolean):void = refuse(2071);
        override public function set tabIndex(value:int):void = refuse(2071);
        override public function set focusRect(value:Object):void = refuse(2071);
        override public function set mouseEnabled(value:Boolean):void = refuse(2071);
        override public function set accessibilityImplementation(value:AccessibilityImplementation):void = refuse(2071);

        // Guarded: requireOwnerPermissions, then the inherited operation (width and height: their getters).
        override public function addChild(child:DisplayObject):DisplayObject
            = guarded(requireOwnerPermissions);
        override public function addChildAt(child:DisplayObject, index:int):DisplayObject
            = guarded(requireOwnerPermissions);
        override public function setChildIndex(child:DisplayObject, index:int):void
            = guarded(requireOwnerPermissions);
        override public function addEventListener(type:String, listener:Function, useCapture:Boolean = false, priority:int = 0, useWeakReference:Boolean = false):void
            = guarded(requireOwnerPermissions);
        override public function dispatchEvent(event:Event):Boolean
            = guarded(requireOwnerPermissions);
        override public function hasEventListener(type:String):Boolean
            = guarded(requireOwnerPermissions);
        override public function willTrigger(type:String):Boolean
            = guarded(requireOwnerPermissions);
        override public function get width():Number = guarded(requireOwnerPermissions);
        override public function set width(value:Number):void = refuse(2071);
        override public function get height():Number = guarded(requireOwnerPermissions);
        override public function set height(value:Number):void = refuse(2071);
        override public function get textSnapshot():TextSnapshot = refuse(2071);
        override public function get mouseChildren():Boolean = guarded(requireOwnerPermissions);
        override public function set mouseChildren(value:Boolean):void = guarded(requireOwnerPermissions);
        override public function get numChildren():int = guarded(requireOwnerPermissions);
        override public function get tabChildren():Boolean = guarded(requireOwnerPermissions);
        override public function set tabChildren(value:Boolean):void = guarded(requireOwnerPermissions);

        [API(670)]
        public native function get allowsFullScreen():Boolean;
        [API(680)]
        public native function get allowsFullScreenInteractive():Boolean;
        override public native function removeChildAt(index:int):DisplayObject;
        override public native function swapChildrenAt(index1:int, index2:int):void;
        [API(682)]
        public native function get contentsScaleFactor():Number;
        [API(700)]
        public native function get browserZoomFactor():Number;
        private native function requireOwnerPermissions():void;
        [API(674)]
        public native function get displayContextInfo():String;

        // The stage does not expose its class: the getter answers null and the setter ignores its value.
        public function get constructor():* = inert(null);
        public function set constructor(c:*):* = empty();
        [API(661)]
        public function assignFocus(objectToFocus:InteractiveObject, direction:String):void;
        private native function _assignFocus(objectToFocus:InteractiveObject, direction:String):void;
        [API(661)]
        public function get nativeWindow():NativeWindow = forward(get _nativeWindow);
        private native function get _nativeWindow():NativeWindow;
        [API(668)] [Version("tarro2.0")]
        public native function get orientation():String;
        [API(668)] [Version("tarro2.0")]
        public function setOrientation(newOrientation:String):void;
        private native function set _orientation(newOrientation:String):void;
        [API(668)] [Version("tarro2.0")]
        public function setAspectRatio(newAspectRatio:String):void;
        private native function set _aspectRatio(newAspectRatio:String):void;
        [API(668)] [Version("tarro2.0")]
        public native function get deviceOrientation():String;
        [API(668)] [Version("tarro2.0")]
        public native function get autoOrients():Boolean;
        [API(671)]
        public function set autoOrients(value:Boolean):void = forward(setAutoOrients);
        private native function setAutoOrients(value:Boolean):void;
        [API(671)]
        public native function get supportedOrientations():Vector.<String>;
        private function _supportedOrientations_stubImpl():Vector.<String>;
        override public function set contextMenu(value:NativeMenu):void = refuse(2071);
        [API(729)]
        public native function get vsyncEnabled():Boolean;
        [API(729)]
        public native function set vsyncEnabled(on:Boolean):void;
    }
}
