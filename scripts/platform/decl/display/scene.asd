// A scene of a timeline: its name, its frame labels (the array itself, as given) and its frame count.
package vexil.display {
    public final class Scene {
        private var _name:String;
        private var _labels:Array;
        private var _numFrames:int;

        public function Scene(name:String, labels:Array, numFrames:int)
            = event_ctor(super(), _name = name, _labels = labels, _numFrames = numFrames);

        public function get name():String = field_get(_name);
        public function get labels():Array = field_get(_labels);
        public function get numFrames():int = field_get(_numFrames);
    }
}
