// Sound: a sound loaded from a URL, from bytes, bound to an embedded sound, or fed by "sampleData"
// listeners. The script half builds the loader context; loading, playing and the data are native.
package vexil.media {
    import vexil.events.EventDispatcher;
    import vexil.net.URLRequest;
    import vexil.utils.ByteArray;

    [native(cls="SoundClass", instance="SoundObject")]
    [Event(name="progress", type="vexil.events.ProgressEvent")]
    [Event(name="open", type="vexil.events.Event")]
    [Event(name="ioError", type="vexil.events.IOErrorEvent")]
    [Event(name="id3", type="vexil.events.Event")]
    [Event(name="complete", type="vexil.events.Event")]
    [Event(name="sampleData", type="vexil.events.SampleDataEvent")]
    public class Sound extends EventDispatcher {
        public function Sound(stream:URLRequest = null, context:SoundLoaderContext = null);
        public function load(stream:URLRequest, context:SoundLoaderContext = null):void;
        protected function _buildLoaderContext(context:SoundLoaderContext):SoundLoaderContext;
        private native function _load(stream:URLRequest, checkPolicyFile:Boolean, bufferTime:Number):void;
        [API(674)]
        public native function loadCompressedDataFromByteArray(bytes:ByteArray, bytesLength:uint):void;
        [API(674)]
        public native function loadPCMFromByteArray(bytes:ByteArray, samples:uint, format:String = "float", stereo:Boolean = true, sampleRate:Number = 44100.0):void;
        public native function play(startTime:Number = 0, loops:int = 0, sndTransform:SoundTransform = null):SoundChannel;
        public native function close():void;
        [Version("10")]
        public native function extract(target:ByteArray, length:Number, startPosition:Number = -1):Number;
        public native function get url():String;
        public native function get isURLInaccessible():Boolean;
        public native function get length():Number;
        public native function get isBuffering():Boolean;
        public native function get bytesLoaded():uint;
        public native function get bytesTotal():int;
        public native function get id3():ID3Info;
    }
}
