// The readers of the definition tags that enter the character dictionary, each called with the timeline's
// parser standing at the tag body (definition_tags.cpp).
#pragma once

namespace coreplayer {

class ScriptThread;

void readShape(ScriptThread* t, int code);
void readMorphShape(ScriptThread* t, int code);
void readBitmap(ScriptThread* t, int code);
void readButton(ScriptThread* t, int code);
void readButtonSound(ScriptThread* t);
void readButtonColorTransform(ScriptThread* t);
void readText(ScriptThread* t, int code);
void readEditText(ScriptThread* t, int code);
void readTextSettings(ScriptThread* t);
void readSprite(ScriptThread* t, int code);
void readInitAction(ScriptThread* t);
void readScalingGrid(ScriptThread* t);
void readVideoStream(ScriptThread* t, int code);
void readVideoFrame(ScriptThread* t);
void readBinaryData(ScriptThread* t, int code);
void readFreeCharacter(ScriptThread* t);

}  // namespace coreplayer
