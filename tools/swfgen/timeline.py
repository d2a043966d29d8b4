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
    scale: tuple = None  # (sx, sy), or None for 1
    alpha: float = None  # a multiplier of the alpha, or None for 1
    blend: int = None  # a blend mode (PlaceObject3), or None for normal


class Timeline:
    def __init__(self, frame_count):
        if frame_count < 1:
            raise swf.MovieError("a timeline has at least one frame")
        self.frames = [dict() for _ in range(frame_count)]

    def place(self, frames, depth, character, name=None, tx=0, ty=0, fresh=False, scale=None, alpha=None,
              blend=None):
        """Puts a character at a depth on the given frames (1-based): one instance over them all, or with
        fresh a new instance on each frame; scale, alpha and blend as in Placement."""
        instance = next(_instances)
        for frame in frames:
            if not 1 <= frame <= len(self.frames):
                raise swf.MovieError("frame %d outside 1..%d" % (frame, len(self.frames)))
            if depth in self.frames[frame - 1]:
                raise swf.MovieError("depth %d taken on frame %d" % (depth, frame))
            self.frames[frame - 1][depth] = Placement(character, name, tx, ty,
                                                      next(_instances) if fresh else instance, scale, alpha,
                                                      blend)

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
                placed_matrix = swf.matrix(now.tx, now.ty, now.scale)
                if before is not None and before.instance == now.instance:
                    if (before.tx, before.ty) != (now.tx, now.ty):
                        out += swf.place_object2(depth, matrix_bytes=placed_matrix, move=True)
                    continue
                cxform = None if now.alpha is None else swf.cxform_alpha(mult=(256, 256, 256, round(now.alpha * 256)))
                if now.blend is None:
                    out += swf.place_object2(depth, character=now.character, matrix_bytes=placed_matrix,
                                             cxform_bytes=cxform, name=now.name)
                else:
                    out += swf.place_object3(depth, character=now.character, matrix_bytes=placed_matrix,
                                             cxform_bytes=cxform, name=now.name, blend=now.blend)
            out += swf.show_frame()
            previous = frame
        return bytes(out)

    def move(self, frame, depth, tx, ty):
        """Moves what a frame shows at a depth, the same instance (twips)."""
        placement = self.frames[frame - 1].get(depth)
        if placement is None:
            raise swf.MovieError("nothing at depth %d on frame %d" % (depth, frame))
        self.frames[frame - 1][depth] = dataclasses.replace(placement, tx=tx, ty=ty)
