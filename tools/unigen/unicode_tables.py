#!/usr/bin/env python3
"""Writes the font engine's Unicode 7.0 character data as committed C++ range tables:

    python3 tools/unigen/unicode_tables.py [UCD folder] > text/engine/fontengine/face/unicode_tables.cpp

The UCD folder (default /usr/share/unicode, Debian's unicode-data) holds a later version of the character
database; only code points assigned by 7.0 (DerivedAge) keep their values, and the classes introduced after
7.0 are mapped back to their 7.0 values (the mapping is listed in text/engine/README.md). Standard library only.
"""
import os
import sys

UCD = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unicode"
LIMIT = 0x110000


def path(*parts):
    return os.path.join(UCD, *parts)


def records(name):
    """Yields (first, last, [fields]) for every data line of a UCD file."""
    with open(name, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            fields = [x.strip() for x in line.split(";")]
            cps = fields[0].split("..")
            first = int(cps[0], 16)
            last = int(cps[1], 16) if len(cps) > 1 else first
            yield first, last, fields[1:]


def missing_defaults(name):
    """The '@missing' lines of a file, in order (later lines override earlier ones)."""
    out = []
    with open(name, encoding="utf-8") as f:
        for line in f:
            if line.startswith("# @missing:"):
                body = line[len("# @missing:"):].split("#")[0]
                cps, value = [x.strip() for x in body.split(";")[:2]]
                a, b = cps.split("..")
                out.append((int(a, 16), int(b, 16), value))
    return out


def property_array(name, default, use_missing=True, column=0):
    values = [default] * LIMIT
    if use_missing:
        for a, b, v in missing_defaults(name):
            for c in range(a, b + 1):
                values[c] = v
    for a, b, fields in records(name):
        for c in range(a, b + 1):
            values[c] = fields[column]
    return values


# --- Which code points Unicode 7.0 assigned ---------------------------------------------------------------
assigned = [False] * LIMIT
for a, b, fields in records(path("DerivedAge.txt")):
    major, minor = (int(x) for x in fields[0].split("."))
    if (major, minor) <= (7, 0):
        for c in range(a, b + 1):
            assigned[c] = True

aliases = {}
with open(path("PropertyValueAliases.txt"), encoding="utf-8") as f:
    for line in f:
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        fields = [x.strip() for x in line.split(";")]
        aliases.setdefault(fields[0], {})
        for name in fields[1:]:
            aliases[fields[0]][name] = fields[1]


def short(prop, value):
    return aliases[prop].get(value, value)


# --- General category ----------------------------------------------------------------------------------------
GC = {"Cc": 9, "Cf": 10, "Cn": 11, "Co": 12, "Cs": 13, "Ll": 17, "Lm": 18, "Lo": 19, "Lt": 20, "Lu": 21,
      "Mc": 25, "Me": 26, "Mn": 27, "Nd": 33, "Nl": 34, "No": 35, "Pc": 41, "Pd": 42, "Pe": 43, "Pf": 44,
      "Pi": 45, "Po": 46, "Ps": 47, "Sc": 49, "Sk": 50, "Sm": 51, "So": 52, "Zl": 57, "Zp": 58, "Zs": 59}
gc_names = property_array(path("extracted", "DerivedGeneralCategory.txt"), "Cn")
gc = [GC[gc_names[c]] if assigned[c] else 11 for c in range(LIMIT)]

# --- Simple case mappings and the UnicodeData decompositions ---------------------------------------------------
upper1, lower1, title1, decomposition = {}, {}, {}, {}
with open(path("UnicodeData.txt"), encoding="utf-8") as f:
    for line in f:
        fields = line.rstrip("\n").split(";")
        c = int(fields[0], 16)
        if not assigned[c]:
            continue
        if fields[5] and not fields[5].startswith("<"):
            decomposition[c] = [int(x, 16) for x in fields[5].split()]
        if fields[12]:
            upper1[c] = int(fields[12], 16)
        if fields[13]:
            lower1[c] = int(fields[13], 16)
        if fields[14]:
            title1[c] = int(fields[14], 16)


def case_of(table, c):
    m = table.get(c)
    return m if m is not None and assigned[m] else None


def alternating_value(c):
    """2: Lu on even code points and Ll on odd ones, 1: the reverse (only pairs mapping onto each other)."""
    if c + 1 >= LIMIT:
        return None
    a, b = gc[c], gc[c + 1]
    if a == 21 and b == 17 and case_of(lower1, c) == c + 1 and case_of(upper1, c + 1) == c:
        return 2 if c % 2 == 0 else 1
    if a == 17 and b == 21 and case_of(upper1, c) == c + 1 and case_of(lower1, c + 1) == c:
        return 1 if c % 2 == 0 else 2
    return None


def gc_stored():
    out = list(gc)
    c = 0
    while c < LIMIT - 1:
        v = alternating_value(c)
        if v is not None:
            # Only runs of at least two pairs are worth the alternating value.
            end = c
            while end + 2 < LIMIT and alternating_value(end + 2) == v and gc[end + 2] == gc[c]:
                end += 2
            if end > c:
                for x in range(c, end + 2):
                    out[x] = v
                c = end + 2
                continue
        c += 1
    return out


# --- Grapheme cluster break, with the engine's Indic classes ------------------------------------------------
GCB = {"Other": 0, "CR": 1, "LF": 2, "Control": 3, "Extend": 4, "L": 5, "V": 6, "T": 7, "LV": 8, "LVT": 8,
       "Prepend": 0, "SpacingMark": 11, "Regional_Indicator": 12, "ZWJ": 4}
gcb_names = property_array(path("auxiliary", "GraphemeBreakProperty.txt"), "Other", use_missing=False)
script_names = property_array(path("Scripts.txt"), "Unknown", use_missing=False)
indic = property_array(path("IndicSyllabicCategory.txt"), "Other", use_missing=False)
CONJUNCT_SCRIPTS = {"Devanagari", "Bengali", "Gurmukhi", "Gujarati", "Oriya", "Tamil", "Telugu", "Kannada",
                    "Malayalam", "Sinhala", "Myanmar", "Khmer", "Balinese"}
gcb = [0] * LIMIT
for c in range(LIMIT):
    if not assigned[c]:
        continue
    v = GCB[gcb_names[c]]
    if script_names[c] in CONJUNCT_SCRIPTS:
        if indic[c] in ("Virama", "Invisible_Stacker"):
            v = 13 if gc[c] == 25 else 14
        elif indic[c] == "Consonant":
            v = 15
    gcb[c] = v

# --- Script ------------------------------------------------------------------------------------------------------
SCRIPTS = ("Arab Armn Bali Beng Bopo Brai Bugi Buhd Cans Cher - Cprt Cyrl Deva Dsrt Ethi Geor Glag Goth Grek Gujr "
           "Guru Hang Hani Hano Hebr Hira - Ital Kana Khar Khmr Knda Laoo Latn Limb Linb Mlym Mong Mymr Nkoo Ogam "
           "Orya Osma Phag Phnx Runr Shaw Sinh Sylo Syrc Tagb Tale Talu Taml Telu Tfng Tglg Thaa Thai Tibt Ugar "
           "Xpeo Xsux Yiii Copt Cari Cham Kali Lepc Lyci Lydi Olck Rjng Saur Sund Vaii Armi Avst Bamu Batk Brah "
           "Egyp Java Kthi Lisu Mand Merc Mero Mtei Orkh Phli Plrd Prti Samr Sarb Shrd Sora Takr Tavt Lana Cakm "
           "Aghb Bass Dupl Elba Gran Hmng Khoj Lina Mahj Mani Mend Modi Mroo Narb Nbat Palm Pauc Perm Phlp Sidd "
           "Sind Tirh Wara").split()
SCRIPT_CODE = {name: i + 1 for i, name in enumerate(SCRIPTS) if name != "-"}
SCRIPT_CODE["Zyyy"] = 254
SCRIPT_CODE["Zinh"] = 254
SCRIPT_CODE["Zzzz"] = 0
script = [0] * LIMIT
for c in range(LIMIT):
    if assigned[c]:
        code = short("sc", script_names[c])
        if code not in SCRIPT_CODE:
            sys.exit("unknown script %s at U+%04X" % (code, c))
        script[c] = SCRIPT_CODE[code]
    elif c > 0:
        script[c] = script[c - 1]  # unassigned code points carry their neighbour's value

# --- Line break and word break (one table) ---------------------------------------------------------------------
LB = {n: i for i, n in enumerate("OP CL QU GL NS EX SY IS PR PO NU AL ID IN HY BA BB B2 ZW CM WJ H2 H3 JL JV JT CB "
                                   "BK CR LF NL SP CP HL RI AI SA SG XX CJ".split())}
# Classes after 7.0: emoji bases become ID or AL by plane, ZWJ is CM again.
LB_BACK = {"EB": None, "EM": "CM", "ZWJ": "CM"}
lb_names = property_array(path("extracted", "DerivedLineBreak.txt"), "XX")
lb = [0] * LIMIT
for c in range(LIMIT):
    name = short("lb", lb_names[c])
    if not assigned[c]:
        name = "XX" if name not in ("ID", "PR") else name
    if name in LB_BACK:
        name = LB_BACK[name] or ("ID" if c >= 0x1F000 else "AL")
    lb[c] = LB[name]
    if lb[c] == 22:
        lb[c] = 21

WB = {"ExtendNumLet": 0, "Format": 1, "Katakana": 2, "ALetter": 3, "MidLetter": 4, "MidNum": 5, "Numeric": 6,
      "Other": 7, "CR": 8, "LF": 9, "Extend": 10, "MidNumLet": 11, "Newline": 12, "Single_Quote": 13,
      "Double_Quote": 14, "Hebrew_Letter": 15, "Regional_Indicator": 16,
      # After 7.0:
      "ZWJ": 10, "WSegSpace": 7}
wb_names = property_array(path("auxiliary", "WordBreakProperty.txt"), "Other", use_missing=False)
wb = [WB[wb_names[c]] if assigned[c] else 7 for c in range(LIMIT)]

# --- Bidi class, East Asian width, joining type -----------------------------------------------------------------
BC = {n: i for i, n in enumerate("AL AN B BN CS EN ES ET L LRE LRO NSM ON PDF R RLE RLO S WS FSI LRI PDI RLI".split())}
bc_names = property_array(path("extracted", "DerivedBidiClass.txt"), "L")
bidi = [BC[short("bc", bc_names[c])] for c in range(LIMIT)]

EA = {"A": 0, "F": 1, "H": 2, "Na": 3, "N": 4, "W": 5}
ea_names = property_array(path("EastAsianWidth.txt"), "N")
eaw = [EA[short("ea", ea_names[c])] for c in range(LIMIT)]

JT = {"U": 0, "C": 1, "T": 2, "D": 3, "L": 4, "R": 5}
jt_names = property_array(path("extracted", "DerivedJoiningType.txt"), "U")
joining = [JT[short("jt", jt_names[c])] if assigned[c] else 0 for c in range(LIMIT)]

# --- White space, default ignorable and variation selectors -------------------------------------------------------
white = [0] * LIMIT
ignorable = [0] * LIMIT
for a, b, fields in records(path("PropList.txt")):
    for c in range(a, b + 1):
        if not assigned[c]:
            continue
        if fields[0] == "White_Space":
            white[c] = 1
        elif fields[0] == "Variation_Selector":
            ignorable[c] |= 2
for a, b, fields in records(path("DerivedCoreProperties.txt")):
    if fields[0] == "Default_Ignorable_Code_Point":
        for c in range(a, b + 1):
            if assigned[c]:
                ignorable[c] |= 1

# --- Fallback classes (the project's own table, by block) ------------------------------------------------------
# Class numbers: 0 Latin, 1 Greek, 2 Cyrillic, 3 Armenian, 4 Hebrew, 5 Arabic, 6 punctuation and symbols,
# 7 Syriac, 8 Thaana, 9 NKo, 10 Devanagari, 11 Bengali, 12 Gurmukhi, 13 Gujarati, 14 Oriya, 15 Tamil,
# 16 Telugu, 17 Kannada, 18 Malayalam, 19 Sinhala, 20 Thai, 21 Lao, 22 Tibetan, 23 Myanmar, 24 Georgian,
# 25 Hangul Jamo, 26 Ethiopic, 27 Cherokee, 28 Canadian syllabics, 29 Ogham and Runic, 30 Khmer, 31 Mongolian,
# 32 Philippine scripts, 33 other South-East Asian scripts, 34 Yi, 35 other BMP scripts, 36 combining marks,
# 44 CJK Unified Ideographs, 45 CJK Extension A, 46 CJK Compatibility Ideographs, 47 CJK Symbols and Punctuation,
# 48 box drawing, shapes and dingbats, 52 CJK Radicals and Kangxi Radicals, 53 Hiragana, 54 Hangul syllables,
# 55 Halfwidth and Fullwidth Forms, 56 Enclosed CJK and CJK Compatibility, 57 Bopomofo, 58 Katakana,
# 60 Ideographic Description and CJK Strokes, 61 Kanbun and CJK Compatibility Forms, 90 private use,
# 91 surrogates, 92 specials, 94 supplementary scripts, 95 supplementary symbols, 96 supplementary ideographs.
FALLBACK_BLOCKS = [
    (0x0000, 0x024F, 0), (0x0250, 0x02FF, 0), (0x0300, 0x036F, 36), (0x0370, 0x03FF, 1), (0x0400, 0x052F, 2),
    (0x0530, 0x058F, 3), (0x0590, 0x05FF, 4), (0x0600, 0x06FF, 5), (0x0700, 0x074F, 7), (0x0750, 0x077F, 5),
    (0x0780, 0x07BF, 8), (0x07C0, 0x07FF, 9), (0x0800, 0x08FF, 5), (0x0900, 0x097F, 10), (0x0980, 0x09FF, 11),
    (0x0A00, 0x0A7F, 12), (0x0A80, 0x0AFF, 13), (0x0B00, 0x0B7F, 14), (0x0B80, 0x0BFF, 15),
    (0x0C00, 0x0C7F, 16), (0x0C80, 0x0CFF, 17), (0x0D00, 0x0D7F, 18), (0x0D80, 0x0DFF, 19),
    (0x0E00, 0x0E7F, 20), (0x0E80, 0x0EFF, 21), (0x0F00, 0x0FFF, 22), (0x1000, 0x109F, 23),
    (0x10A0, 0x10FF, 24), (0x1100, 0x11FF, 25), (0x1200, 0x139F, 26), (0x13A0, 0x13FF, 27),
    (0x1400, 0x167F, 28), (0x1680, 0x16FF, 29), (0x1700, 0x177F, 32), (0x1780, 0x17FF, 30),
    (0x1800, 0x18AF, 31), (0x18B0, 0x18FF, 28), (0x1900, 0x1AFF, 33), (0x1B00, 0x1CFF, 35),
    (0x1D00, 0x1DBF, 0), (0x1DC0, 0x1DFF, 36), (0x1E00, 0x1EFF, 0), (0x1F00, 0x1FFF, 1),
    (0x2000, 0x24FF, 6), (0x2500, 0x27BF, 48), (0x27C0, 0x2BFF, 6), (0x2C00, 0x2C5F, 35), (0x2C60, 0x2C7F, 0),
    (0x2C80, 0x2CFF, 35), (0x2D00, 0x2D2F, 24), (0x2D30, 0x2DDF, 35), (0x2DE0, 0x2DFF, 36),
    (0x2E00, 0x2E7F, 6), (0x2E80, 0x2FDF, 52), (0x2FF0, 0x2FFF, 60), (0x3000, 0x303F, 47),
    (0x3040, 0x309F, 53), (0x30A0, 0x30FF, 58), (0x3100, 0x312F, 57), (0x3130, 0x318F, 25),
    (0x3190, 0x319F, 61), (0x31A0, 0x31BF, 57), (0x31C0, 0x31EF, 60), (0x31F0, 0x31FF, 58),
    (0x3200, 0x33FF, 56), (0x3400, 0x4DBF, 45), (0x4DC0, 0x4DFF, 6), (0x4E00, 0x9FFF, 44),
    (0xA000, 0xA4CF, 34), (0xA4D0, 0xA6FF, 35), (0xA700, 0xA7FF, 0), (0xA800, 0xABFF, 35),
    (0xAC00, 0xD7AF, 54), (0xD7B0, 0xD7FF, 25), (0xD800, 0xDFFF, 91), (0xE000, 0xF8FF, 90),
    (0xF900, 0xFAFF, 46), (0xFB00, 0xFB4F, 4), (0xFB50, 0xFDFF, 5), (0xFE00, 0xFE0F, 92), (0xFE10, 0xFE1F, 61),
    (0xFE20, 0xFE2F, 36), (0xFE30, 0xFE4F, 61), (0xFE50, 0xFE6F, 6), (0xFE70, 0xFEFF, 5), (0xFF00, 0xFFEF, 55),
    (0xFFF0, 0xFFFF, 92), (0x10000, 0x1EFFF, 94), (0x1F000, 0x1FFFF, 95), (0x20000, 0x2FFFF, 96),
    (0xE0000, 0xE0FFF, 92), (0xF0000, 0x10FFFF, 90)]
fallback = [0] * LIMIT
for a, b, v in FALLBACK_BLOCKS:
    for c in range(a, b + 1):
        fallback[c] = v


# --- Range encoding --------------------------------------------------------------------------------------------
def ranges(values, shift):
    """Sorted entries (value << shift | first code point) of every run of equal values, and a sentinel."""
    out = []
    prev = None
    for c in range(LIMIT):
        if values[c] != prev:
            out.append((values[c] << shift) | c)
            prev = values[c]
    out.append((0 << shift) | 0x1FFFFF)
    return out


def window_ends(entries):
    """Index of the entry covering U+007F, and of the one covering U+00FF."""
    def covering(cp):
        i = 0
        while i + 1 < len(entries) and (entries[i + 1] & 0x1FFFFF) <= cp:
            i += 1
        return i
    return covering(0x7F), covering(0xFF)


TABLES = []


def emit_range_table(name, values, shift):
    entries = ranges(values, shift)
    TABLES.append((name, entries, window_ends(entries)))


emit_range_table("kGeneralCategoryRanges", gc_stored(), 26)
emit_range_table("kGraphemeBreakRanges", gcb, 21)
emit_range_table("kScriptRanges", script, 21)
emit_range_table("kLineWordBreakRanges", [(lb[c] << 5) | wb[c] for c in range(LIMIT)], 21)
emit_range_table("kBidiClassRanges", bidi, 21)
emit_range_table("kEastAsianWidthRanges", eaw, 21)
emit_range_table("kJoiningTypeRanges", joining, 21)
emit_range_table("kWhiteSpaceRanges", white, 21)
emit_range_table("kIgnorableRanges", ignorable, 21)
emit_range_table("kFallbackClassRanges", fallback, 21)

# --- Mirroring -------------------------------------------------------------------------------------------------
mirror = {}
for a, b, fields in records(path("BidiMirroring.txt")):
    m = int(fields[0], 16)
    if assigned[a] and assigned[m] and a < 0x10000:
        mirror[a] = m
pairs, singles = [], []
done = set()
for c in sorted(mirror):
    if c in done:
        continue
    if mirror.get(c) == c + 1 and mirror.get(c + 1) == c:
        pairs.append(c)
        done.update((c, c + 1))
for c in sorted(mirror):
    if c not in done:
        singles.append((mirror[c] << 16) | c)

# --- Bracket pairs ---------------------------------------------------------------------------------------------
brackets = []
pair_index = {}
bracket_rows = [(a, int(fields[0], 16), fields[1]) for a, b, fields in records(path("BidiBrackets.txt"))
                if assigned[a]]
for a, other, kind in bracket_rows:
    if kind == "o":
        pair_index[a] = len(pair_index) + 1
        brackets.append(((pair_index[a] * 2) << 21) | a)
for a, other, kind in bracket_rows:
    if kind == "c":
        brackets.append(((pair_index[other] * 2 + 1) << 21) | a)
brackets.sort(key=lambda e: e & 0x1FFFFF)

# --- Composition trie ------------------------------------------------------------------------------------------
exclusions = set()
for a, b, fields in records(path("CompositionExclusions.txt")):
    for c in range(a, b + 1):
        exclusions.add(c)


def full_decomposition(c):
    if c not in decomposition:
        return [c]
    out = []
    for d in decomposition[c]:
        out.extend(full_decomposition(d))
    return out


sequences = {}
for c in sorted(decomposition):
    if c >= 0x10000 or 0xAC00 <= c <= 0xD7A3:
        continue
    seq = tuple(full_decomposition(c))
    if len(seq) < 2 or any(x >= 0x10000 for x in seq):
        continue
    old = sequences.get(seq)
    # A primary composite wins over an excluded one, then the lower code point.
    if old is None or (old in exclusions and c not in exclusions):
        sequences[seq] = c

trie_root = {}
for seq, c in sequences.items():
    node = trie_root
    for x in seq:
        node = node.setdefault(x, {})
    node[None] = c

trie = []


def emit_level(node, is_top):
    keys = sorted(k for k in node if k is not None)
    header = len(trie)
    result = node.get(None, 0xFFFF)
    trie.append(len(keys) if is_top else (len(keys) << 16) | result)
    first = len(trie)
    trie.extend([0] * len(keys))
    for i, k in enumerate(keys):
        child = node[k]
        child_keys = [x for x in child if x is not None]
        value = child.get(None)
        if not child_keys and value is not None and value < 0x8000:
            trie[first + i] = (k << 16) | value
        else:
            index = emit_level(child, False)
            if index >= 0x8000:
                sys.exit("composition trie too large")
            trie[first + i] = (k << 16) | 0x8000 | index
    return header


emit_level(trie_root, True)

# --- Case mapping ----------------------------------------------------------------------------------------------
special_upper, special_lower, special_title = {}, {}, {}
for a, b, fields in records(path("SpecialCasing.txt")):
    if len(fields) > 4 and fields[3]:
        continue  # conditional mappings: only the Turkic ones below are applied
    if not assigned[a]:
        continue
    special_lower[a] = [int(x, 16) for x in fields[0].split()]
    special_title[a] = [int(x, 16) for x in fields[1].split()]
    special_upper[a] = [int(x, 16) for x in fields[2].split()]

TURKIC = {0x0049: (None, [0x0131]), 0x0069: ([0x0130], None), 0x0130: (None, [0x0069])}


def full_map(table, special, c):
    if c in special:
        return special[c]
    m = case_of(table, c)
    return [m] if m is not None else [c]


deltas = []
special_words = []
code_units = []


def delta_index(d):
    if d not in deltas:
        deltas.append(d)
    return deltas.index(d)


def sequence_word(upper, title, lower, mask):
    start = len(code_units)
    lengths = []
    for seq, c_unchanged in ((upper, None), (title, None), (lower, None)):
        if seq is None:
            lengths.append(0)
            continue
        code_units.extend(seq)
        lengths.append(len(seq))
    if start >= 0x10000 or max(lengths) > 3:
        sys.exit("case sequence table too large")
    return (mask << 28) | (lengths[0] << 26) | (lengths[1] << 24) | (lengths[2] << 22) | start


def classify(c):
    """(kind, parameter) of one code point."""
    up = full_map(upper1, special_upper, c)
    lo = full_map(lower1, special_lower, c)
    ti = full_map(title1, special_title, c)
    has_up, has_lo = up != [c], lo != [c]
    simple = len(up) == 1 and len(lo) == 1 and (ti == up or not has_up)
    if c in TURKIC or not simple or (has_up and has_lo):
        if simple and has_up and has_lo and up[0] == c - 1 and lo[0] == c + 1 and ti == [c]:
            return (3, 1)
        word = sequence_word(up if has_up else None, ti if ti != [c] else None, lo if has_lo else None,
                             1 if c in TURKIC else 0)
        index = len(special_words)
        special_words.append(word)
        if c in TURKIC:
            t_up, t_lo = TURKIC[c]
            special_words.append(sequence_word(t_up if t_up else (up if has_up else None), None,
                                               t_lo if t_lo else (lo if has_lo else None), 0))
        return (6, index)
    if not has_up and not has_lo:
        return (0, 0)
    if c % 2 == 0:
        if has_lo and lo[0] == c + 1 and full_map(upper1, special_upper, c + 1) == [c]:
            return (1, 0)
        if has_up and up[0] == c - 1 and full_map(lower1, special_lower, c - 1) == [c]:
            return (2, 0)
    else:
        if has_up and up[0] == c - 1 and full_map(lower1, special_lower, c - 1) == [c]:
            return (1, 0)
        if has_lo and lo[0] == c + 1 and full_map(upper1, special_upper, c + 1) == [c]:
            return (2, 0)
    # Title-case triples: the upper, title and lower forms of one letter in a row.
    if has_lo and lo[0] == c + 2 and case_of(upper1, c + 1) == c and case_of(lower1, c + 1) == c + 2:
        return (3, 0)
    if has_up and up[0] == c - 2 and case_of(upper1, c - 1) == c - 2 and case_of(lower1, c - 1) == c:
        return (3, 2)
    if has_up:
        return (4, ("delta", c - up[0]))
    return (5, ("delta", lo[0] - c))


classes = [classify(c) if assigned[c] else (0, 0) for c in range(LIMIT)]
# The parameter table holds 68 deltas: the most used ones (and every one reaching beyond the BMP) stay deltas,
# the rest become one-code-unit sequences.
uses = {}
for c in range(LIMIT):
    kind, param = classes[c]
    if kind in (4, 5):
        d = param[1]
        uses[d] = uses.get(d, 0) + (1000000 if c >= 0x10000 or c + d >= 0x10000 or c - d >= 0x10000 else 1)
kept = sorted(uses, key=lambda d: -uses[d])[:68]
for c in range(LIMIT):
    kind, param = classes[c]
    if kind in (4, 5):
        d = param[1]
        if d in kept:
            classes[c] = (kind, delta_index(d))
        else:
            index = len(special_words)
            if kind == 4:
                special_words.append(sequence_word([c - d], [c - d], None, 0))
            else:
                special_words.append(sequence_word(None, None, [c + d], 0))
            classes[c] = (6, index)
case_entries = []
prev = None
for c in range(LIMIT):
    kind, param = classes[c]
    key = (kind, param)
    if kind in (3, 6) or key != prev:
        case_entries.append((kind << 29) | (param << 21) | c)
    prev = key if kind not in (3, 6) else None
case_entries.append(0x1FFFFF)
if len(deltas) > 68:
    sys.exit("too many case deltas: %d" % len(deltas))
if len(special_words) > 256:
    sys.exit("too many special case words: %d" % len(special_words))
for e in case_entries:
    if (e >> 29) in (4, 5, 6) and ((e >> 21) & 0xFF) > 255:
        sys.exit("case parameter overflow")
parameters = [d & 0xFFFFFFFF for d in deltas] + [0] * (68 - len(deltas)) + special_words


# --- Output ----------------------------------------------------------------------------------------------------
def emit_array(kind, name, values, width):
    fmt = "0x%0" + str(width) + "X"
    print("const %s %s[%d] = {" % (kind, name, len(values)))
    per_line = 8 if width == 8 else 12
    for i in range(0, len(values), per_line):
        print("    " + ", ".join(fmt % v for v in values[i:i + per_line]) + ",")
    print("};")
    print("const uint32_t %sCount = %d;" % (name, len(values)))


print("// Written by tools/unigen/unicode_tables.py from the Unicode character database; do not edit.")
print("// Unicode 7.0.0 values (see text/engine/README.md for the mapping from the later database).")
print('#include "text/engine/fontengine/face/unicode_tables.h"')
print()
print("namespace fontengine::unicode_data {")
print()
print("// clang-format off")
for name, entries, (ascii_end, latin_end) in TABLES:
    emit_array("uint32_t", name, entries, 8)
    print("const uint32_t %sAsciiEnd = %d;" % (name, ascii_end))
    print("const uint32_t %sLatinEnd = %d;" % (name, latin_end))
    print()
emit_array("uint16_t", "kMirrorPairs", pairs, 4)
emit_array("uint32_t", "kMirrorSingles", singles, 8)
emit_array("uint32_t", "kBracketPairs", brackets, 8)
emit_array("uint32_t", "kCompositionTrie", trie, 8)
emit_array("uint32_t", "kCaseRanges", case_entries, 8)
print("const uint32_t kCaseRangesAsciiEnd = %d;" % window_ends(case_entries)[0])
print("const uint32_t kCaseRangesLatinEnd = %d;" % window_ends(case_entries)[1])
emit_array("uint32_t", "kCaseParameters", parameters, 8)
emit_array("uint16_t", "kCaseCodeUnits", code_units, 4)
print("// clang-format on")
print()
print("}  // namespace fontengine::unicode_data")
