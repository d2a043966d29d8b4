// Script values as telemetry values with the player's own classes of the platform library: a MovieClip is
// never sent (its place in an array is a null), an XMLDocument is sent as its XML text, and other display
// objects are plain objects.
#include <gtest/gtest.h>

#include <string>

#include "diag/telemetry/player/script_values.h"
#include "diag/telemetry/tlm_array.h"
#include "diag/telemetry/tlm_object.h"
#include "player/movie/timeline/script_player.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "tests/natives/support/natives_world.h"
#include "vm/exec/aot_method_frame.h"

namespace natives_testing {
namespace {

namespace ids = scripts_platform_ids;
using diag::TlmValue;

class PlayerClassValues : public NativesWorld {
 protected:
  diag::ScriptValueSource source() {
    diag::ScriptValueSource s;
    s.toplevel = toplevel;
    s.movieClipClass = platformClass(ids::kClass_MovieClip);
    s.xmlDocumentClass = platformClass(ids::kClass_XMLDocument);
    s.contentVersion = 10;
    return s;
  }
  TlmValue convert(Atom a) { return diag::convertToTelemetryValue(source(), a, nullptr); }
  Atom made(int32_t classIndex, size_t slot, std::initializer_list<Atom> args = {}) {
    Atom a = construct(platformClass(classIndex), args);
    keep[slot] = object(a);
    return a;
  }
};

TEST_F(PlayerClassValues, MovieClipsAreNotSentAndXmlDocumentsGoAsText) {
  run([&] {
    // As the root movie's code: display objects are made in a security context.
    auto* code = coreplayer::PlayerCodeContext::create(core->gc(), core->domainEnvOfMovie(movie), movie,
                                                       movie->securityContext.get());
    korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(code));
    ASSERT_NE(source().movieClipClass, nullptr);
    ASSERT_NE(source().xmlDocumentClass, nullptr);
    Atom clip = 0, sprite = 0, document = 0;
    std::string documentText;
    ASSERT_EQ(errorOf([&] { clip = made(ids::kClass_MovieClip, 2); }), -1) << text(thrown);
    ASSERT_EQ(errorOf([&] { sprite = made(ids::kClass_Sprite, 3); }), -1) << text(thrown);
    ASSERT_EQ(errorOf([&] { document = made(ids::kClass_XMLDocument, 4, {str("<a b='1'><c/></a>")}); }), -1)
        << text(thrown);
    ASSERT_EQ(errorOf([&] { documentText = text(call(document, "toString")); }), -1) << text(thrown);
    EXPECT_EQ(convert(clip).type(), diag::kTlmNull) << "a MovieClip";
    EXPECT_EQ(convert(sprite).type(), diag::kTlmObject) << "a Sprite is no MovieClip";
    TlmValue xml = convert(document);
    ASSERT_EQ(xml.type(), diag::kTlmXmlDocument);
    EXPECT_EQ(std::string(static_cast<diag::TlmXml*>(xml.asCounted())->text), documentText);
    EXPECT_NE(documentText.find("<c"), std::string::npos) << documentText;

    // In an array: the clip's place is a null, the document keeps its kind.
    Atom array = construct(toplevel->builtinClass(scripts_core_ids::kClass_Array));
    keep[5] = object(array);
    object(array)->setUintProperty(0, clip);
    object(array)->setUintProperty(1, document);
    TlmValue converted = convert(array);
    ASSERT_EQ(converted.type(), diag::kTlmArray);
    auto* values = static_cast<diag::TlmArray*>(converted.asCounted());
    ASSERT_EQ(values->denseCount(), 2u);
    values->dense().setReadPosition(0);
    TlmValue first, second;
    ASSERT_TRUE(values->dense().readValue(&first));
    ASSERT_TRUE(values->dense().readValue(&second));
    EXPECT_EQ(first.type(), diag::kTlmNull);
    EXPECT_EQ(second.type(), diag::kTlmXmlDocument);
  });
}

}  // namespace
}  // namespace natives_testing
