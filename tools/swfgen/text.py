"""Texts drawn as shapes: the glyph outlines of Debian's fonts, Latin and Cyrillic from one, Japanese and Chinese
from another, Korean from a third (the second maps almost no Hangul syllables). A character without a glyph
fails the build with the text and the character."""

import functools

from tools.swfgen import swf, truetype

LATIN_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"  # fonts-dejavu-core
LATIN_BOLD_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"  # fonts-dejavu-core
CJK_FONT = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"  # fonts-droid-fallback
HANGUL_FONT = "/usr/share/fonts/truetype/baekmuk/dotum.ttf"  # fonts-baekmuk
LANGUAGES = ("en", "de", "fr", "es", "it", "ru", "pt", "tr", "ja", "zh", "ko")


@functools.lru_cache(maxsize=None)
def font(path):
    try:
        with open(path, "rb") as f:
            return truetype.Font(f.read())
    except OSError as e:
        raise swf.MovieError("font %s: %s (tools/setup/packages.txt)" % (path, e.strerror))
    except truetype.FontError as e:
        raise swf.MovieError("font %s: %s" % (path, e))


def fonts_for(language, bold=False):
    """The fonts a language's characters are looked up in, in order."""
    first = {"ja": [CJK_FONT], "zh": [CJK_FONT], "ko": [HANGUL_FONT]}.get(language, [])
    return [font(path) for path in first + [LATIN_BOLD_FONT if bold else LATIN_FONT]]


def outline(text, language, size, bold=False):
    """The text's contours in pixels, the baseline at y 0 and the text starting at x 0, and its width. Each
    contour runs clockwise on the stage (y downwards), holes the other way, as the shapes' fill expects."""
    pen = 0.0
    contours = []
    for ch in text:
        f = next((f for f in fonts_for(language, bold) if ord(ch) in f.cmap), None)
        if f is None:
            raise swf.MovieError("text %r (%s): no glyph for %r (U+%04X)" % (text, language, ch, ord(ch)))
        glyph = f.cmap[ord(ch)]
        scale = size / f.units_per_em
        try:
            for contour in f.contours(glyph):
                points = [(pen + x * scale, -y * scale, on) for x, y, on in reversed(contour)]
                contours.append(truetype.segments(points))
            pen += f.advance(glyph) * scale
        except truetype.FontError as e:
            raise swf.MovieError("text %r: glyph of %r: %s" % (text, ch, e))
    return contours, pen
