// What the display natives need of the objects that later classes own (LoaderInfo, Shader, Transform,
// Matrix3D), as the operations those classes will provide. The LoaderInfo, Loader and Transform answers are
// the real objects' (loader_info.cpp, loader.cpp, transform_object.h); for the others, until their natives
// exist, the defaults answer what a missing object gives: the shader's `data` read through its getter, no
// blend shader program (shader byte code is never compiled here). One handover serves every core; a class's
// natives, or a test, install theirs.
#pragma once

namespace korvex {
class ScriptObject;
class String;
}  // namespace korvex

namespace coreplayer {

class DisplayObject;
class NodeResource;
class PlayerToplevel;
class ScriptPlayer;

class DisplayHandover {
 public:
  virtual ~DisplayHandover() = default;

  // ---- LoaderInfo
  // The LoaderInfo of the Loader that loaded the movie; null for a movie that no Loader loaded
  // (loader_movie.cpp).
  virtual korvex::ScriptObject* loaderInfoOfLoadedMovie(ScriptPlayer* movie);
  // A new LoaderInfo describing the movie, loaded, in the movie's own application domain (loader_info.cpp);
  // null when none can be made. May throw.
  virtual korvex::ScriptObject* newRootLoaderInfo(PlayerToplevel* toplevel, ScriptPlayer* movie,
                                                  korvex::ScriptObject* loader);

  // ---- Loader (loader.cpp)
  // A Loader's current content and the URL of its load; null for anything but a Loader.
  virtual korvex::ScriptObject* contentOfLoader(korvex::ScriptObject* loader);
  virtual korvex::String* urlOfLoader(korvex::ScriptObject* loader);
  // Whether the Loader's policy check allows its content's bytes to be read.
  virtual bool loaderPolicyAllows(korvex::ScriptObject* loader);

  // ---- Shader
  // The shader's data (the ShaderData of its byte code); null when it has none. The default reads the
  // shader's `data` getter.
  virtual korvex::ScriptObject* shaderData(korvex::ScriptObject* shader);
  // Makes the data ready for a program to be asked of it.
  virtual void prepareShaderData(korvex::ScriptObject* data) {}
  // The shader instance of a blend shader made from the shader's byte code, with its three inputs reset
  // (the display object retains it), and the node's blend program built from it with the inputs' pixel
  // centres at -0.5 (the node takes it as its own); both null when the byte code gives no program.
  virtual void makeBlendShader(korvex::ScriptObject* shader, NodeResource** instance,
                               NodeResource** program) {
    *instance = nullptr;
    *program = nullptr;
  }

  // ---- Transform and Matrix3D
  // The display object a Transform describes; null when there is none. The default reads the Transform's
  // own (transform_object.h).
  virtual DisplayObject* displayObjectOfTransform(korvex::ScriptObject* transform);
  // Brings the Matrix3D object bound to the object's node up to date with the node's 3D record.
  virtual void refreshMatrix3D(DisplayObject* object);
};

// The installed handover (the defaults when none is).
DisplayHandover& displayHandover();
// Installs `handover` (null: the defaults) and answers the one it replaces.
DisplayHandover* setDisplayHandover(DisplayHandover* handover);

}  // namespace coreplayer
