// VideoTexture: a texture fed by a net stream or a camera, made only by the context's createVideoTexture.
package vexil.display3D.textures {
    import vexil.media.Camera;
    import vexil.net.NetStream;

    [native(cls="TextureVideo3DClass", instance="TextureVideo3DObject", construct="native")]
    [index(496)]
    [Event(name="renderState", type="vexil.events.TextureVideoEvent")]
    public final class VideoTexture extends TextureBase {
        [API(705)]
        public native function attachNetStream(netStream:NetStream):void;
        [API(705)]
        public native function attachCamera(theCamera:Camera):void;
        [API(705)]
        public native function get videoWidth():int;
        [API(705)]
        public native function get videoHeight():int;
    }
}
