"""Kind numbers of the ABC block format: namespaces, multinames, constant values,
traits and flag bits. Shared by the writer, the reader, the assembler and the dump."""

# Block version words: minor in bits 0-15, major in bits 16-31.
VERSION_46_16 = (46 << 16) | 16
VERSION_47_12 = (47 << 16) | 12
VERSION_STUB = 0

# Namespace kinds.
NS_PRIVATE = 0x05
NS_NAMESPACE = 0x08
NS_PACKAGE = 0x16
NS_INTERNAL = 0x17
NS_PROTECTED = 0x18
NS_EXPLICIT = 0x19
NS_STATIC_PROTECTED = 0x1A
NAMESPACE_KINDS = {
    NS_PRIVATE: "private",
    NS_NAMESPACE: "namespace",
    NS_PACKAGE: "package",
    NS_INTERNAL: "internal",
    NS_PROTECTED: "protected",
    NS_EXPLICIT: "explicit",
    NS_STATIC_PROTECTED: "staticprotected",
}
NAMESPACE_KIND_BY_NAME = {v: k for k, v in NAMESPACE_KINDS.items()}

# Multiname kinds.
MN_QNAME = 0x07
MN_QNAME_A = 0x0D
MN_RTQNAME = 0x0F
MN_RTQNAME_A = 0x10
MN_RTQNAMEL = 0x11
MN_RTQNAMEL_A = 0x12
MN_MULTINAME = 0x09
MN_MULTINAME_A = 0x0E
MN_MULTINAMEL = 0x1B
MN_MULTINAMEL_A = 0x1C
MN_TYPENAME = 0x1D
MULTINAME_KINDS = {
    MN_QNAME: "qname",
    MN_QNAME_A: "@qname",
    MN_RTQNAME: "rtqname",
    MN_RTQNAME_A: "@rtqname",
    MN_RTQNAMEL: "rtqnamelate",
    MN_RTQNAMEL_A: "@rtqnamelate",
    MN_MULTINAME: "multiname",
    MN_MULTINAME_A: "@multiname",
    MN_MULTINAMEL: "multinamelate",
    MN_MULTINAMEL_A: "@multinamelate",
    MN_TYPENAME: "typename",
}
ATTRIBUTE_KINDS = {MN_QNAME_A, MN_RTQNAME_A, MN_RTQNAMEL_A, MN_MULTINAME_A, MN_MULTINAMEL_A}
# Operand-stack entries a multiname takes at run time (name and/or namespace).
RUNTIME_PARTS = {
    MN_RTQNAME: 1,
    MN_RTQNAME_A: 1,
    MN_RTQNAMEL: 2,
    MN_RTQNAMEL_A: 2,
    MN_MULTINAMEL: 1,
    MN_MULTINAMEL_A: 1,
}

# Constant value kinds (default values of slots and optional parameters).
CONST_UNDEFINED = 0x00
CONST_UTF8 = 0x01
CONST_INT = 0x03
CONST_UINT = 0x04
CONST_PRIVATE_NS = 0x05
CONST_DOUBLE = 0x06
CONST_NAMESPACE = 0x08
CONST_FALSE = 0x0A
CONST_TRUE = 0x0B
CONST_NULL = 0x0C
CONST_PACKAGE_NS = 0x16
CONST_INTERNAL_NS = 0x17
CONST_PROTECTED_NS = 0x18
CONST_EXPLICIT_NS = 0x19
CONST_STATIC_PROTECTED_NS = 0x1A
CONST_NS_KINDS = {
    CONST_PRIVATE_NS,
    CONST_NAMESPACE,
    CONST_PACKAGE_NS,
    CONST_INTERNAL_NS,
    CONST_PROTECTED_NS,
    CONST_EXPLICIT_NS,
    CONST_STATIC_PROTECTED_NS,
}

# Method flags.
METHOD_NEED_ARGUMENTS = 0x01
METHOD_NEED_ACTIVATION = 0x02
METHOD_NEED_REST = 0x04
METHOD_HAS_OPTIONAL = 0x08
METHOD_IGNORE_REST = 0x10
METHOD_NATIVE = 0x20
METHOD_SET_DXNS = 0x40
METHOD_HAS_PARAM_NAMES = 0x80
METHOD_FLAG_NAMES = {
    "need_arguments": METHOD_NEED_ARGUMENTS,
    "need_activation": METHOD_NEED_ACTIVATION,
    "need_rest": METHOD_NEED_REST,
    "has_optional": METHOD_HAS_OPTIONAL,
    "ignore_rest": METHOD_IGNORE_REST,
    "native": METHOD_NATIVE,
    "set_dxns": METHOD_SET_DXNS,
    "has_param_names": METHOD_HAS_PARAM_NAMES,
}

# Instance flags.
CLASS_SEALED = 0x01
CLASS_FINAL = 0x02
CLASS_INTERFACE = 0x04
CLASS_PROTECTED_NS = 0x08

# Trait kinds and attribute bits (upper nibble of the kind byte).
TRAIT_SLOT = 0
TRAIT_METHOD = 1
TRAIT_GETTER = 2
TRAIT_SETTER = 3
TRAIT_CLASS = 4
TRAIT_FUNCTION = 5
TRAIT_CONST = 6
TRAIT_KINDS = {
    TRAIT_SLOT: "slot",
    TRAIT_METHOD: "method",
    TRAIT_GETTER: "getter",
    TRAIT_SETTER: "setter",
    TRAIT_CLASS: "class",
    TRAIT_FUNCTION: "function",
    TRAIT_CONST: "const",
}
TRAIT_KIND_BY_NAME = {v: k for k, v in TRAIT_KINDS.items()}
ATTR_FINAL = 0x1
ATTR_OVERRIDE = 0x2
ATTR_METADATA = 0x4
