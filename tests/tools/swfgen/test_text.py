"""Texts drawn from the fonts' glyph outlines: the TrueType reader, the curves it gives, the texts of every
language, and the errors of a missing glyph and of a damaged font."""

import struct
import unittest

from tools.swfgen import game_movie, swf, text, truetype


class TrueTypeTest(unittest.TestCase):
    def test_segments_make_implied_points_explicit(self):
        cases = [
            ([(0, 0, True), (10, 0, True), (10, 10, True)], [(0, 0), (10, 0), (10, 10), (0, 0)]),
            ([(0, 0, True), (10, 0, False), (10, 10, True)], [(0, 0), ((10, 0), (10, 10)), (0, 0)]),
            ([(0, 0, True), (10, 0, False), (10, 10, False)], [(0, 0), ((10, 0), (10, 5)), ((10, 10), (0, 0))]),
            ([(0, 0, False), (10, 0, False)], [(5, 0), ((10, 0), (5, 0)), ((0, 0), (5, 0))]),
        ]
        for contour, expected in cases:
            with self.subTest(contour=contour):
                self.assertEqual(truetype.segments(contour), expected)

    def test_a_composite_glyph_holds_its_components(self):
        f = text.font(text.LATIN_FONT)
        plain, accented = f.contours(f.cmap[ord("A")]), f.contours(f.cmap[ord("Ä")])
        self.assertGreater(len(accented), len(plain))
        self.assertIn(plain[0], accented)

    def test_a_damaged_font_is_refused(self):
        with open(text.LATIN_FONT, "rb") as fh:
            data = fh.read()
        count = struct.unpack_from(">H", data, 4)[0]
        tables = {struct.unpack_from(">4s", data, 12 + 16 * i)[0]: 12 + 16 * i for i in range(count)}
        past_end = bytearray(data)
        struct.pack_into(">I", past_end, tables[b"glyf"] + 8, len(data))  # the glyph table past the file's end
        for bad in (b"", data[:40], bytes(past_end)):
            with self.subTest(length=len(bad)):
                with self.assertRaises(truetype.FontError):
                    truetype.Font(bad)


class TextTest(unittest.TestCase):
    def test_every_text_draws_in_every_language_with_its_own_script(self):
        texts = game_movie.read_texts()
        self.assertEqual(set(texts), {"aboutUsTxt", "soundsTxt", "languageTxt", "gcTxt", "followUsTxt",
                                      "welcomeTxt", "soonTxt", "warningMassage", "rateMassage"})
        for key, words in texts.items():
            for language, phrase in zip(text.LANGUAGES, words):
                with self.subTest(key=key, language=language):
                    contours, width = text.outline(phrase, language, 16)
                    self.assertTrue(contours)
                    self.assertGreater(width, 0)
                    if language in ("ja", "zh", "ko"):
                        self.assertTrue(any(ord(ch) >= 0x3000 for ch in phrase))
                    self.assertTrue(any(isinstance(p[0], tuple) for c in contours for p in c))  # curves

    def test_a_missing_glyph_names_the_text_and_the_character(self):
        with self.assertRaises(swf.MovieError) as caught:
            text.outline("Hi \uc815", "en", 16)
        self.assertIn("'Hi \uc815'", str(caught.exception))
        self.assertIn("U+C815", str(caught.exception))


if __name__ == "__main__":
    unittest.main()
