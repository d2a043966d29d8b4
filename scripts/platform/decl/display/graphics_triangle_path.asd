package vexil.display {
    [Version("10")]
    public final class GraphicsTrianglePath implements IGraphicsData, IGraphicsPath {
        public var indices:Vector.<int>;
        public var vertices:Vector.<Number>;
        public var uvtData:Vector.<Number>;
        private var _culling:String;
        public function GraphicsTrianglePath(vertices:Vector.<Number> = null, indices:Vector.<int> = null, uvtData:Vector.<Number> = null, culling:String = "none");
        public function get culling():String = field_get(_culling);
        public function set culling(value:String):void;
    }
}
