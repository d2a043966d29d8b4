// The base of everything that stands in the display list. Its properties read and write the display-list
// node behind the object through natives; the two hit tests are script over the one native _hitTest.
package vexil.display {
    import vexil.events.EventDispatcher;
    import vexil.geom.Rectangle;
    import vexil.geom.Transform;
    import vexil.geom.Point;
    import vexil.geom.Vector3D;
    import vexil.geom.Matrix;
    import vexil.accessibility.AccessibilityProperties;

    [native(cls="DisplayObjectClass", instance="DisplayObject", construct="abstract-restricted")]
    [index(404)]
    [Event(name="render", type="vexil.events.Event")]
    [Event(name="removedFromStage", type="vexil.events.Event")]
    [Event(name="removed", type="vexil.events.Event")]
    [Event(name="exitFrame", type="vexil.events.Event")]
    [Event(name="frameConstructed", type="vexil.events.Event")]
    [Event(name="enterFrame", type="vexil.events.Event")]
    [Event(name="addedToStage", type="vexil.events.Event")]
    [Event(name="added", type="vexil.events.Event")]
    public class DisplayObject extends EventDispatcher implements IBitmapDrawable {
        public native function get root():DisplayObject;
        public native function get stage():Stage;
        public native function get name():String;
        public native function set name(value:String):void;
        public native function get parent():DisplayObjectContainer;
        public native function get mask():DisplayObject;
        public native function set mask(value:DisplayObject):void;
        public native function get visible():Boolean;
        public native function set visible(value:Boolean):void;
        public native function get x():Number;
        public native function set x(value:Number):void;
        public native function get y():Number;
        public native function set y(value:Number):void;
        [API(662)] [Version("10")]
        public native function get z():Number;
        [API(662)] [Version("10")]
        public native function set z(value:Number):void;
        public native function get scaleX():Number;
        public native function set scaleX(value:Number):void;
        public native function get scaleY():Number;
        public native function set scaleY(value:Number):void;
        [API(662)] [Version("10")]
        public native function get scaleZ():Number;
        [API(662)] [Version("10")]
        public native function set scaleZ(value:Number):void;
        public native function get mouseX():Number;
        public native function get mouseY():Number;
        public native function get rotation():Number;
        public native function set rotation(value:Number):void;
        [API(662)] [Version("10")]
        public native function get rotationX():Number;
        [API(662)] [Version("10")]
        public native function set rotationX(value:Number):void;
        [API(662)] [Version("10")]
        public native function get rotationY():Number;
        [API(662)] [Version("10")]
        public native function set rotationY(value:Number):void;
        [API(662)] [Version("10")]
        public native function get rotationZ():Number;
        [API(662)] [Version("10")]
        public native function set rotationZ(value:Number):void;
        public native function get alpha():Number;
        public native function set alpha(value:Number):void;
        public native function get width():Number;
        public native function set width(value:Number):void;
        public native function get height():Number;
        public native function set height(value:Number):void;
        public native function get cacheAsBitmap():Boolean;
        public native function set cacheAsBitmap(value:Boolean):void;
        public native function get opaqueBackground():Object;
        public native function set opaqueBackground(value:Object):void;
        public native function get scrollRect():Rectangle;
        public native function set scrollRect(value:Rectangle):void;
        public native function get filters():Array;
        public native function set filters(value:Array):void;
        public native function get blendMode():String;
        public native function set blendMode(value:String):void;
        public native function get transform():Transform;
        public native function set transform(value:Transform):void;
        public native function get scale9Grid():Rectangle;
        public native function set scale9Grid(innerRectangle:Rectangle):void;
        public native function globalToLocal(point:Point):Point;
        public native function localToGlobal(point:Point):Point;
        public native function getBounds(targetCoordinateSpace:DisplayObject):Rectangle;
        public native function getRect(targetCoordinateSpace:DisplayObject):Rectangle;
        public native function get loaderInfo():LoaderInfo;

        // Both tests go through _hitTest: true with a stage point and the shape flag, or false with the
        // other object whose bounds this object's bounds are tested against.
        public function hitTestObject(obj:DisplayObject):Boolean;
        public function hitTestPoint(x:Number, y:Number, shapeFlag:Boolean = false):Boolean;
        private native function _hitTest(use_xy:Boolean, x:Number, y:Number, useShape:Boolean, hitTestObject:DisplayObject):Boolean;

        public native function get accessibilityProperties():AccessibilityProperties;
        public native function set accessibilityProperties(value:AccessibilityProperties):void;
        [API(662)] [Version("10")]
        public native function globalToLocal3D(point:Point):Vector3D;
        [API(662)] [Version("10")]
        public native function local3DToGlobal(point3d:Vector3D):Point;
        [API(662)] [Version("10")]
        public native function set blendShader(value:Shader):void;
        [API(686)]
        public native function get metaData():Object;
        [API(686)]
        public native function set metaData(data:Object):void;
        [API(668)]
        public native function get cacheAsBitmapMatrix():Matrix;
        [API(668)]
        public native function set cacheAsBitmapMatrix(matrix:Matrix):void;
    }
}
