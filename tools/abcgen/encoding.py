"""Primitive encodings of the ABC block: variable-length integers, doubles,
strings and 24-bit branch offsets, for writing and for bounds-checked reading."""

import struct

U30_MAX = (1 << 30) - 1
U32_MAX = (1 << 32) - 1


class EncodeError(ValueError):
    """A value cannot be written in the requested form."""


class DecodeError(ValueError):
    """The bytes do not hold what was expected; carries the offending offset."""

    def __init__(self, message, offset):
        super().__init__("%s at offset %d" % (message, offset))
        self.offset = offset


def varint(value: int, width: int = 0) -> bytes:
    """The variable 32-bit encoding of value (0 .. 2^32-1), 7 bits per byte,
    least significant group first. A width above the natural length pads the
    number with continuation bytes (an overlong but valid encoding, up to 5)."""
    if not 0 <= value <= U32_MAX:
        raise EncodeError("variable integer out of range: %d" % value)
    if width > 5:
        raise EncodeError("a variable integer has at most 5 bytes")
    out = bytearray()
    v = value
    while True:
        if len(out) == 4:
            out.append(v & 0x0F)  # the fifth byte carries bits 28-31 only
            break
        byte = v & 0x7F
        v >>= 7
        if v == 0 and len(out) + 1 >= width:
            out.append(byte)
            break
        out.append(byte | 0x80)
    return bytes(out)


def u30(value: int, width: int = 0) -> bytes:
    if not 0 <= value <= U30_MAX:
        raise EncodeError("u30 out of range: %d" % value)
    return varint(value, width)


def u32(value: int) -> bytes:
    return varint(value)


def s32(value: int) -> bytes:
    if not -(1 << 31) <= value <= (1 << 31) - 1:
        raise EncodeError("s32 out of range: %d" % value)
    return varint(value & U32_MAX)


def d64(value: float) -> bytes:
    return struct.pack("<d", value)


def s24(value: int) -> bytes:
    if not -(1 << 23) <= value < (1 << 23):
        raise EncodeError("branch offset out of range: %d" % value)
    return (value & 0xFFFFFF).to_bytes(3, "little")


def u8(value: int) -> bytes:
    if not 0 <= value <= 0xFF:
        raise EncodeError("byte out of range: %d" % value)
    return bytes([value])


def string_bytes(value) -> bytes:
    """UTF-8 bytes of a str; bytes pass through (to write invalid UTF-8 on purpose)."""
    if isinstance(value, bytes):
        return value
    return value.encode("utf-8", "surrogatepass")


def string(value) -> bytes:
    data = string_bytes(value)
    return u30(len(data)) + data


class Reader:
    """A cursor over bytes whose every read is bounds-checked."""

    def __init__(self, data: bytes, pos: int = 0, end: int = None):
        self.data = data
        self.pos = pos
        self.end = len(data) if end is None else end

    def left(self) -> int:
        return self.end - self.pos

    def need(self, n: int):
        if n < 0 or self.pos + n > self.end:
            raise DecodeError("read past the end", self.pos)

    def u8(self) -> int:
        self.need(1)
        b = self.data[self.pos]
        self.pos += 1
        return b

    def bytes(self, n: int) -> bytes:
        self.need(n)
        out = self.data[self.pos : self.pos + n]
        self.pos += n
        return bytes(out)

    def varint(self) -> int:
        result = 0
        for i in range(5):
            b = self.u8()
            if i == 4:
                return result | ((b & 0x0F) << 28)
            result |= (b & 0x7F) << (7 * i)
            if not b & 0x80:
                return result
        return result

    def u30(self) -> int:
        start = self.pos
        v = self.varint()
        if v > U30_MAX:
            raise DecodeError("u30 out of range", start)
        return v

    def s32(self) -> int:
        v = self.varint()
        return v - (1 << 32) if v & 0x80000000 else v

    def d64(self) -> float:
        return struct.unpack("<d", self.bytes(8))[0]

    def s24(self) -> int:
        v = int.from_bytes(self.bytes(3), "little")
        return v - (1 << 24) if v & 0x800000 else v

    def string(self):
        """A str when the bytes are valid UTF-8, else the raw bytes."""
        n = self.u30()
        raw = self.bytes(n)
        try:
            return raw.decode("utf-8")
        except UnicodeDecodeError:
            return raw
