// ShaderFilter: a filter computed by a shader. The shader property is native; the four extensions are
// script accessors over the private native _extendBy rectangle, whose edges are the extensions. A clone
// has the same shader and the same four extensions.
package vexil.filters {
    import vexil.display.Shader;
    import vexil.geom.Rectangle;

    [native(cls="ShaderFilterClass", instance="ShaderFilterObject")]
    [Version("10")]
    public class ShaderFilter extends BitmapFilter {
        public function ShaderFilter(shader:Shader = null) = assign_ctor(if shader);
        public native function get shader():Shader;
        public native function set shader(shader:Shader):void;
        public function get leftExtension():int;
        public function set leftExtension(v:int):void;
        public function get topExtension():int;
        public function set topExtension(v:int):void;
        public function get rightExtension():int;
        public function set rightExtension(v:int):void;
        public function get bottomExtension():int;
        public function set bottomExtension(v:int):void;
        private native function get _extendBy():Rectangle;
        private native function set _extendBy(extendBy:Rectangle):void;
        override public function clone():BitmapFilter;
    }
}
