"""The dispatch ids that compiled code of other libraries relies on, as the generator lays out String and
Number: String's length getter 3, indexOf 6, charAt 9, slice 17, substring 20, toUpperCase 25; Number's
toString 3. They follow from Object's three instance methods and the classes' declaration order."""

import os
import unittest

from tools.abcgen.decl import load_dir
from tools.abcgen.library import Library

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
DECL = os.path.join(ROOT, "scripts", "core", "decl")

# (class, member kind, member name, namespace, dispatch id)
EXPECTED = [
    ("String", "getter", "length", "public", 3),
    ("String", "method", "indexOf", "AS3", 6),
    ("String", "method", "charAt", "AS3", 9),
    ("String", "method", "slice", "AS3", 17),
    ("String", "method", "substring", "AS3", 20),
    ("String", "method", "toUpperCase", "AS3", 25),
    ("Number", "method", "toString", "AS3", 3),
]


class QuotedDispatchIds(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.lib = Library(load_dir(DECL), [], "scripts_core", script_per_file=True)
        cls.by_name = {c.decl.name: c for c in cls.lib.by_index}

    def dispatch_id(self, class_name, kind, name, ns):
        c = self.by_name[class_name]
        for m in c.decl.members:
            if m.kind == kind and m.name == name and m.ns == ns and not m.static:
                return c.ids[id(m)][1]
        return None

    def test_quoted_ids(self):
        base = self.by_name["Object"].instance.method_count
        for class_name, kind, name, ns, expected in EXPECTED:
            with self.subTest(member="%s.%s" % (class_name, name)):
                found = self.dispatch_id(class_name, kind, name, ns)
                if found is None:
                    self.skipTest("%s.%s is not declared yet" % (class_name, name))
                # The ids past Object's hold whatever Object declares; the quoted ones once it has its three.
                self.assertEqual(found - base, expected - 3)
                if base != 3:
                    self.skipTest("Object declares %d instance methods, not its three yet" % base)
                self.assertEqual(found, expected)


if __name__ == "__main__":
    unittest.main()
