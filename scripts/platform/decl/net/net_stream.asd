// NetStream: one audio, video and data stream over a NetConnection. The stream pipeline is native;
// the compiled members turn properties and methods into invoke commands or into server commands sent
// through the stream's own call.
package vexil.net {
    import vexil.events.EventDispatcher;
    import vexil.media.Camera;
    import vexil.media.Microphone;
    import vexil.media.SoundTransform;
    import vexil.media.VideoStreamSettings;
    import vexil.utils.ByteArray;

    uses name vexil.net.Responder;

    [native(cls="NetStreamClass", instance="NetStreamObject")]
    [index(423)]
    [Event(name="mediaTypeData", type="vexil.events.NetDataEvent")]
    [Event(name="onSeekPoint", type="vexil.events.Event")]
    [Event(name="onPlayStatus", type="vexil.events.Event")]
    [Event(name="onCuePoint", type="vexil.events.Event")]
    [Event(name="onTextData", type="vexil.events.Event")]
    [Event(name="onImageData", type="vexil.events.Event")]
    [Event(name="onMetaData", type="vexil.events.Event")]
    [Event(name="onXMPData", type="vexil.events.Event")]
    [Event(name="netStatus", type="vexil.events.NetStatusEvent")]
    [Event(name="ioError", type="vexil.events.IOErrorEvent")]
    [Event(name="asyncError", type="vexil.events.AsyncErrorEvent")]
    [Event(name="status", type="vexil.events.StatusEvent")]
    public class NetStream extends EventDispatcher {
        public static const DIRECT_CONNECTIONS:String = "directConnections";
        public static const CONNECT_TO_QMS:String = "connectToQMS";
        private static const kClose:uint = 0;
        private static const kAttachAudio:uint = 1;
        private static const kAttachVideo:uint = 2;
        private static const kSend:uint = 3;
        private static const kSetBufferTime:uint = 4;
        private static const kCall:uint = 202;
        private static const kGetTime:uint = 300;
        private static const kGetCurrentFps:uint = 301;
        private static const kGetBufferTime:uint = 302;
        private static const kGetBufferLength:uint = 303;
        private static const kGetLiveDelay:uint = 304;
        private static const kGetBytesLoaded:uint = 305;
        private static const kGetBytesTotal:uint = 306;
        private static const kGetTotalFrames:uint = 307;
        private static const kSetTotalFrames:uint = 308;
        private static const kGetVideoCodecID:uint = 311;
        private static const kSetVideoCodecID:uint = 312;
        private static const kGetAudioCodecID:uint = 313;
        private static const kSetAudioCodecID:uint = 314;
        private static const kGetFarID:uint = 340;
        private static const kGetNearNonce:uint = 341;
        private static const kGetFarNonce:uint = 342;
        private static const kGetInfo:uint = 343;
        private static const kGetMulticastInfo:uint = 344;
        private static const kAttach:uint = 345;
        private static const kGetMaxPauseBufferTime:uint = 400;
        private static const kSetMaxPauseBufferTime:uint = 401;
        private static const kGetBufferTimeMax:uint = 410;
        private static const kSetBufferTimeMax:uint = 411;
        private static const kGetBackBufferTime:uint = 450;
        private static const kSetBackBufferTime:uint = 451;
        private static const kGetBackBufferLength:uint = 452;
        private static const kStep:uint = 453;
        private static const kGetInBufferSeek:uint = 454;
        private static const kSetInBufferSeek:uint = 455;

        public function NetStream(connection:NetConnection, peerID:String = "connectToQMS");
        private native function ctor(connection:NetConnection, peerID:String):void;
        private native function onResult(streamId:int):void;
        public native function dispose():void;
        public native function play(...arguments):void;
        public native function play2(param:NetStreamPlayOptions):void;
        public native function preloadEmbeddedData(param:NetStreamPlayOptions):void;
        public native function get info():NetStreamInfo;
        public native function get multicastInfo():NetStreamMulticastInfo;
        private native function invoke(index:uint, ...args):*;
        private native function invokeWithArgsArray(index:uint, args:Array):*;
        public native function get soundTransform():SoundTransform;
        public native function set soundTransform(sndTransform:SoundTransform):void;
        public native function get checkPolicyFile():Boolean;
        public native function set checkPolicyFile(state:Boolean):void;
        public native function get client():Object;
        public native function set client(object:Object):void;
        public native function get objectEncoding():uint;
        public native function get multicastPushNeighborLimit():Number;
        public native function set multicastPushNeighborLimit(neighbors:Number):void;
        public native function get multicastWindowDuration():Number;
        public native function set multicastWindowDuration(seconds:Number):void;
        public native function get multicastRelayMarginDuration():Number;
        public native function set multicastRelayMarginDuration(seconds:Number):void;
        public native function get multicastAvailabilityUpdatePeriod():Number;
        public native function set multicastAvailabilityUpdatePeriod(seconds:Number):void;
        public native function get multicastFetchPeriod():Number;
        public native function set multicastFetchPeriod(seconds:Number):void;
        public native function get multicastAvailabilitySendToAll():Boolean;
        public native function set multicastAvailabilitySendToAll(value:Boolean):void;
        public native function get farID():String;
        public native function get nearNonce():String;
        public native function get farNonce():String;
        public native function get peerStreams():Array;
        public native function get audioReliable():Boolean;
        public native function set audioReliable(reliable:Boolean):void;
        public native function get videoReliable():Boolean;
        public native function set videoReliable(reliable:Boolean):void;
        public native function get dataReliable():Boolean;
        public native function set dataReliable(reliable:Boolean):void;
        public native function get audioSampleAccess():Boolean;
        public native function set audioSampleAccess(value:Boolean):void;
        public native function get videoSampleAccess():Boolean;
        public native function set videoSampleAccess(value:Boolean):void;
        public native function appendBytes(bytes:ByteArray):void;
        public native function appendBytesAction(netStreamAppendBytesAction:String):void;
        public native function get useHardwareDecoder():Boolean;
        public native function set useHardwareDecoder(value:Boolean):void;
        public native function get useJitterBuffer():Boolean;
        public native function set useJitterBuffer(value:Boolean):void;
        public native function get videoStreamSettings():VideoStreamSettings;
        public native function set videoStreamSettings(settings:VideoStreamSettings):void;

        public function attach(connection:NetConnection):void;
        public function close():void;
        public function attachAudio(microphone:Microphone):void;
        public function attachCamera(theCamera:Camera, snapshotMilliseconds:int = -1):void;
        public function send(handlerName:String, ...arguments):void;
        public function get bufferTime():Number;
        public function set bufferTime(bufferTime:Number):void;
        public function get maxPauseBufferTime():Number;
        public function set maxPauseBufferTime(pauseBufferTime:Number):void;
        public function get backBufferTime():Number;
        public function set backBufferTime(backBufferTime:Number):void;
        public function get bufferTimeMax():Number;
        public function set bufferTimeMax(bufferTimeMax:Number):void;
        public function get inBufferSeek():Boolean;
        public function set inBufferSeek(value:Boolean):void;
        public function get backBufferLength():Number;
        public function get time():Number;
        public function get currentFPS():Number;
        public function get bufferLength():Number;
        public function get liveDelay():Number;
        public function get bytesLoaded():uint;
        public function get bytesTotal():uint;
        public function get decodedFrames():uint;
        public function get videoCodec():uint;
        public function get audioCodec():uint;
        public function step(frames:int):void;
        private function call(stream:NetStream, command:String, responder:Responder, ...arguments):void;
        public function pause():void;
        public function resume():void;
        public function togglePause():void;
        public function seek(offset:Number):void;
        public function receiveAudio(flag:Boolean):void;
        public function receiveVideo(flag:Boolean):void;
        public function receiveVideoFPS(FPS:Number):void;
        public function publish(name:String = null, type:String = null):void;
        private function onStatus(info:*):void;
        private static function createOnPlayStatusCompleteObject():Object;
        public function onPeerConnect(subscriber:NetStream):Boolean;
    }
}
