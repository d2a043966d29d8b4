// TextureBase: the base of the context's textures; dispose releases the texture's GPU resources.
package vexil.display3D.textures {
    import vexil.events.EventDispatcher;

    [native(cls="TextureBase3DClass", instance="TextureBase3DObject")]
    [API(674)]
    public class TextureBase extends EventDispatcher {
        public native function dispose():void;
    }
}
