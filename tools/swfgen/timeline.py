"""A timeline kept as whole frames, {depth: placement}, and written as the differences between them."""

import dataclasses
from dataclasses import dataclass
import itertools

from tools.swfgen import swf

_instances = itertools.count(1)


@dataclass(frozen=True)
class Placement:
    character: int
    name: str = None
    tx: int = 0
    ty: int = 0
    instance: int = 0  # placements of one instance share it; a new value is a new instance


class Timeline:
    def __init__(self, frame_count):
        if frame_count < 1:
            raise swf.MovieError("a timeline has at least one frame")
        self.frames = [dict() for _ in range(frame_count)]

    def place(self, frames, depth, character, name=None, tx=0, ty=0, fresh=False):
        """Puts a character at a depth on the given frames (1-based): one instance over them all, or with
        fresh a new instance on each frame."""
        instance = next(_instances)
        for frame in frames:
            if not 1 <= frame <= len(self.frames):
                raise swf.MovieError("frame %d outside 1..%d" % (frame, len(self.frames)))
            if depth in self.frames[frame - 1]:
                raise swf.MovieError("depth %d taken on frame %d" % (depth, frame))
            self.frames[frame - 1][depth] = Placement(character, name, tx, ty,
                                                      next(_instances) if fresh else instance)

    def control_tags(self):
        """Per frame: the removals, then the places and moves in depth order, then ShowFrame."""
        out = bytearray()
        previous = {}
        for frame in self.frames:
            for depth in sorted(previous):
                if depth not in frame or frame[depth].instance != previous[depth].instance:
                    out += swf.remove_object2(depth)
            for depth in sorted(frame):
                now, before = frame[depth], previous.get(depth)
                if before is not None and before.instance == now.instance:
                    if (before.tx, before.ty) != (now.tx, now.ty):
                        out += swf.place_object2(depth, matrix_bytes=swf.matrix(now.tx, now.ty), move=True)
                    continue
                out += swf.place_object2(depth, character=now.character, matrix_bytes=swf.matrix(now.tx, now.ty),
                                         name=now.name)
            out += swf.show_frame()
            previous = frame
        return bytes(out)

    def move(self, frame, depth, tx, ty):
        """Moves what a frame shows at a depth, the same instance (twips)."""
        placement = self.frames[frame - 1].get(depth)
        if placement is None:
            raise swf.MovieError("nothing at depth %d on frame %d" % (depth, frame))
        self.frames[frame - 1][depth] = dataclasses.replace(placement, tx=tx, ty=ty)
