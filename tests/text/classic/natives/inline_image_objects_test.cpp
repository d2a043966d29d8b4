// The display objects of a script field's inline images: an instance of the class its source names, sized,
// placed beside the text and masked inside the field; a Loader for a medium or for a source that names no
// display class; the arrival of a medium's size; and their removal with the placeholder or the text.
#include "natives/display/loader_object.h"
#include "natives/display/sprite_object.h"
#include "tests/text/classic/natives/text_world.h"

namespace natives_testing {
namespace {

using coreplayer::SObject;
using textclassic::RichEdit;

class InlineImageObjectsTest : public TextWorld {
 protected:
  Atom imageField(const char* html) {
    Atom f = embeddedField();
    writeOf(f, "multiline", korvex::kTrueAtom);
    writeOf(f, "wordWrap", korvex::kTrueAtom);
    writeOf(f, "width", integer(300));
    writeOf(f, "height", integer(200));
    writeOf(f, "htmlText", str(html));
    return f;
  }
  static SObject* nodeOf(Atom f) { return static_cast<coreplayer::TextFieldObject*>(object(f))->node(); }
  static int childCount(SObject* n) {
    int count = 0;
    for (SObject* c = n->firstChild(); c; c = c->nextSibling()) count++;
    return count;
  }
  double property(Atom target, const char* name) { return number(readOf(target, name)); }
  Atom imageOf(Atom f, const char* id) { return invokeOf(f, "getImageReference", {str(id)}); }
};

TEST_F(InlineImageObjectsTest, ASymbolImageIsAnInstanceOfItsClassPlacedBesideTheTextAndMaskedInsideTheField) {
  run([&] {
    Atom f = imageField("<img src=\"vexil.display.Sprite\" width=\"40\" height=\"30\" id=\"pic\">ab");
    RichEdit* r = fieldOf(f);
    ASSERT_EQ(r->images.size(), 1u);
    const RichEdit::ImageTag& image = r->images[0];
    ASSERT_NE(image.content, nullptr) << "the layout made the image's object";
    EXPECT_EQ(image.content->parent(), nodeOf(f));
    Atom pic = imageOf(f, "pic");
    ASSERT_TRUE(korvex::isObject(pic)) << "named by its id";
    EXPECT_TRUE(platformClass(scripts_platform_ids::kClass_Sprite)->isType(pic));
    EXPECT_EQ(static_cast<coreplayer::DisplayObject*>(object(pic))->node(), image.content);
    // Left aligned before any text, version 13: hspace 8 + 2 pixels in, vspace 8 + 2 down.
    EXPECT_EQ(property(pic, "x"), 10);
    EXPECT_EQ(property(pic, "y"), 10);
    // Its mask: a white box of the field's size (less 3 pixels of height) at the field's origin.
    ASSERT_NE(image.clip, nullptr);
    EXPECT_EQ(image.clip->parent(), nodeOf(f));
    Atom mask = readOf(pic, "mask");
    ASSERT_TRUE(korvex::isObject(mask));
    EXPECT_EQ(static_cast<coreplayer::DisplayObject*>(object(mask))->node(), image.clip);
    EXPECT_EQ(property(mask, "width"), 300);
    EXPECT_EQ(property(mask, "height"), 197);
    EXPECT_EQ(childCount(nodeOf(f)), 2);
    // The lines beside it flow around it: the text starts right of the image and its spaces.
    EXPECT_EQ(r->imageMarginOf(1).left, (40 + 16) * 20);

    // Typing before the placeholder moves it and keeps the object; deleting it removes both objects.
    invokeOf(f, "replaceText", {integer(0), integer(0), str("xy")});
    ASSERT_EQ(r->images.size(), 1u);
    EXPECT_EQ(r->images[0].index, 2);
    EXPECT_EQ(childCount(nodeOf(f)), 2);
    invokeOf(f, "replaceText", {integer(2), integer(3), str("")});
    EXPECT_TRUE(r->images.empty());
    EXPECT_EQ(childCount(nodeOf(f)), 0) << "the image and its mask left the field";
    EXPECT_EQ(imageOf(f, "pic"), korvex::kNullObjectAtom);
  });
}

TEST_F(InlineImageObjectsTest, MediaAndSourcesWithoutADisplayClassLoadThroughALoader) {
  run([&] {
    Atom f = imageField(
        "<img src=\"a.JPG\" id=\"m\"><img src=\"Object\" id=\"o\"><img src=\"nothing.Jpg\" id=\"s\">text");
    RichEdit* r = fieldOf(f);
    ASSERT_EQ(r->images.size(), 3u);
    for (const char* id : {"m", "o", "s"}) {
      Atom image = imageOf(f, id);
      ASSERT_TRUE(korvex::isObject(image)) << id;
      EXPECT_TRUE(platformClass(scripts_platform_ids::kClass_Loader)->isType(image))
          << id << ": a medium, a class that is no DisplayObject and a missing class all load";
    }
    EXPECT_TRUE(r->images[0].isMediaFile);
    EXPECT_TRUE(r->images[1].isMediaFile) << "Object is no display class: loaded as a medium";
    EXPECT_TRUE(r->images[2].isMediaFile) << "\".Jpg\" named a class that does not exist";
    EXPECT_EQ(r->images[0].clip, nullptr) << "a medium is masked once it arrived";
    // Setting other text takes the objects away.
    writeOf(f, "htmlText", str("plain"));
    EXPECT_EQ(childCount(nodeOf(f)), 0);
  });
}

TEST_F(InlineImageObjectsTest, AMediumWithoutASizeTakesTheSizeThatArrivesAndTheLinesFlowAroundIt) {
  run([&] {
    Atom f = imageField("<img src=\"a.png\" id=\"m\">one two three four five six seven eight nine ten");
    RichEdit* r = fieldOf(f);
    ASSERT_EQ(r->images.size(), 1u);
    EXPECT_EQ(r->imageMarginOf(1).left, 0) << "no size yet: no margin";
    Atom image = imageOf(f, "m");
    auto* loader = static_cast<coreplayer::LoaderObject*>(object(image));
    // The movie loader's reports of content that arrived: the LoaderInfo describes this movie's frame.
    withCode([&] {
      loader->beginLoad(core->newStringUTF8Cstr("a.png"));
      Atom shown = construct(platformClass(scripts_platform_ids::kClass_Sprite), {});
      loader->onContentReady(static_cast<coreplayer::DisplayObject*>(object(shown)));
      loader->contentLoaderInfo()->setMovieHandle(movie->getHandle());
      loader->onInit();
    });
    const int32_t width = static_cast<int32_t>(loader->contentLoaderInfo()->width);
    ASSERT_GT(width, 0);
    EXPECT_TRUE(r->images[0].loaded);
    EXPECT_EQ(r->images[0].width, std::min(width, 0x7FFF));
    EXPECT_EQ(r->imageMarginOf(1).left, (r->images[0].width + 16) * 20) << "laid out again with the size";
    ASSERT_NE(r->images[0].clip, nullptr) << "masked once it arrived";
    EXPECT_EQ(property(image, "x"), 10);
  });
}

TEST_F(InlineImageObjectsTest, AMediumGivenItsSizeIsScaledToItWhenItArrives) {
  run([&] {
    Atom f = imageField("<img src=\"a.png\" id=\"m\" width=\"36\" height=\"18\">text");
    RichEdit* r = fieldOf(f);
    Atom image = imageOf(f, "m");
    auto* loader = static_cast<coreplayer::LoaderObject*>(object(image));
    withCode([&] {
      loader->beginLoad(core->newStringUTF8Cstr("a.png"));
      Atom shown = construct(platformClass(scripts_platform_ids::kClass_Sprite), {});
      loader->onContentReady(static_cast<coreplayer::DisplayObject*>(object(shown)));
      loader->contentLoaderInfo()->setMovieHandle(movie->getHandle());
      loader->onInit();
    });
    const double width = loader->contentLoaderInfo()->width, height = loader->contentLoaderInfo()->height;
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 0);
    EXPECT_EQ(r->images[0].width, 36) << "keeps its size";
    EXPECT_NEAR(property(image, "scaleX"), 36 / width, 0.01);
    EXPECT_NEAR(property(image, "scaleY"), 18 / height, 0.01);
  });
}

}  // namespace
}  // namespace natives_testing
