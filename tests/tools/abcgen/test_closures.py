"""Capturing closures: a compiled method's activation traits carried in a body without code, the ids of its
activation slots, the late-bound names a member declares (one multiname over the namespaces its class's
code sees), and the errors of both marks."""

import unittest

from tools.abcgen import constants as K

from .test_decl_library import Pool, fails, generate
from .test_shared_bodies import ids_of

MENU = """package ui {
    public class Item {}
    public class Owner {
        private function _command(name:String):void;
        [activation(menu="Item", count="int", any="*")]
        [late("items", "configure")]
        private function _defaultMenu(flag:Boolean):Item;
        [late("items")]
        public function get menu():Item;
        public function plain():void;
        closure function onSelect(event:Item):void;
    }
}
"""


class ActivationBodies(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.abc, cls.files = generate({"ui.asd": MENU}, compiled_only=True)
        cls.pool = Pool(cls.abc)
        cls.ids = ids_of(cls.files["t_ids.h"])

    def method(self, name):
        return self.ids["kMethod_Owner_" + name]

    def test_the_method_needs_an_activation_and_its_body_has_no_code(self):
        m = self.abc.methods[self.method("private__defaultMenu")]
        self.assertTrue(m.flags & K.METHOD_NEED_ACTIVATION)
        self.assertFalse(m.flags & K.METHOD_NATIVE)
        (body,) = [b for b in self.abc.bodies if b.method == self.method("private__defaultMenu")]
        self.assertEqual(body.code, b"")
        self.assertEqual((body.max_stack, body.local_count, body.exceptions), (0, 2, []))

    def test_the_activation_variables_are_slots_in_declaration_order_with_their_types(self):
        (body,) = [b for b in self.abc.bodies if b.method == self.method("private__defaultMenu")]
        got = [(self.pool.name(t.name), t.kind, self.pool.name(t.type_name)[0] if t.type_name else None)
               for t in body.traits]
        self.assertEqual(got, [(("menu", [""]), K.TRAIT_SLOT, "Item"), (("count", [""]), K.TRAIT_SLOT, "int"),
                               (("any", [""]), K.TRAIT_SLOT, None)])
        for i, v in enumerate(("menu", "count", "any")):
            self.assertEqual(self.ids["kActivationSlot_Owner_private__defaultMenu_" + v], i)
        self.assertEqual(self.ids["kActivationSlotCount_Owner_private__defaultMenu"], 3)

    def test_methods_without_the_mark_keep_no_body_and_no_activation(self):
        for name in ("plain", "get_menu", "closure_onSelect", "private__command"):
            self.assertFalse(self.abc.methods[self.method(name)].flags & K.METHOD_NEED_ACTIVATION, name)
            self.assertFalse([b for b in self.abc.bodies if b.method == self.method(name)], name)
        self.assertEqual(len(self.abc.bodies), 1)
        self.assertIn("kBytecodeMethodCount = 0;", self.files["t_ids.h"])

    def test_late_names_see_the_private_public_and_package_namespaces(self):
        for name in ("items", "configure"):
            index = self.ids["kLate_Owner_" + name]
            entry = self.abc.pool.multinames[index - 1]
            self.assertEqual(entry.kind, K.MN_MULTINAME)
            kinds = [self.abc.pool.namespaces[n - 1].kind for n in self.abc.pool.nssets[entry.nsset - 1]]
            self.assertEqual(self.pool.name(index), (name, ["ui:Owner", "", "ui", "ui"]))
            self.assertEqual(kinds, [K.NS_PRIVATE, K.NS_PACKAGE, K.NS_PACKAGE, K.NS_INTERNAL])
        # The private namespace is the one the class's private traits are named with.
        private = self.abc.pool.multinames[self.ids["kName_Owner_private__command"] - 1].ns
        self.assertEqual(self.abc.pool.nssets[self.abc.pool.multinames[self.ids["kLate_Owner_items"] - 1].nsset - 1][0], private)


class MarkErrors(unittest.TestCase):
    CASES = [
        ('[activation(menu="Item")] public native function f():void;', "belong to compiled methods"),
        ('[activation(menu="Item")] public function f():void = empty();', "a shared body has no activation"),
        ('[late("x")] public function f():void = empty();', "a shared body has no activation"),
        ('[activation(menu="Item")] public function f():void {\n returnvoid\n}', "a bytecode body declares"),
        ('[activation(menu="Item")] public function Owner();', "belong to compiled methods"),
        ('[activation("Item")] public function f():void;', 'items are variable="Type"'),
        ('[activation(a="Item", a="int")] public function f():void;', "declared twice"),
        ('[activation(a="")] public function f():void;', "has no type"),
        ('[activation(a="Nope")] public function f():void;', "unknown type Nope"),
        ("[late] public function f():void;", "lists names"),
        ('[late(x="y")] public function f():void;', "lists names"),
        ('[late("x", "x")] public function f():void;', "names a name twice"),
    ]

    def test_each_misuse_names_its_line(self):
        for member, message in self.CASES:
            with self.subTest(member=member):
                text = "package ui {\n    public class Item {}\n    public class Owner {\n        %s\n    }\n}\n" % member
                where, line, got = fails({"ui.asd": text})
                self.assertEqual((where, line), ("ui.asd", 4))
                self.assertIn(message, got)

    def test_a_package_level_function_takes_neither_mark(self):
        where, line, got = fails({"f.asd": 'package ui {\n    [late("x")]\n    public function f():void;\n}\n'})
        self.assertIn("belong to compiled methods", got)


if __name__ == "__main__":
    unittest.main()
