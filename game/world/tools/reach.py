"""A conservative model of the player's moves over room_game's walls and platforms: which places a
player can stand on, starting from the player's start, by walking, walking off an edge, jumping
(straight up, across, or up and then across) and taking the portals whose destinations are fixed.
genworld.py runs it over the layout it writes and fails naming every area the player cannot reach.

The rules are the player's own (game/Player.cpp): 4 pixels a step, a 10 x 18 body, gravity 0.5, a
jump of vspeed -2 with 2 more on every second of its first 6 held steps, vspeed at most 12, floors
found just under the feet, walls stopping the body ahead and the head above. Hazards are not
walked around: the model is about the world's solid shape.
"""

HSP, GRAV, VSP, JUMP_TIME, MAX_FALL = 4, 0.5, 2, 6, 12
HALF_W, HALF_H = 5, 9
BUCKET = 64


class Solids:
    """Wall and platform boxes (x0, y0, x1, y1) in a spatial hash."""

    def __init__(self, walls, platforms):
        self.walls = self._hash(walls)
        self.supports = self._hash(walls + platforms)

    @staticmethod
    def _hash(boxes):
        grid = {}
        for b in boxes:
            for gx in range(int(b[0] // BUCKET), int(b[2] // BUCKET) + 1):
                for gy in range(int(b[1] // BUCKET), int(b[3] // BUCKET) + 1):
                    grid.setdefault((gx, gy), []).append(b)
        return grid

    @staticmethod
    def _find(grid, x0, y0, x1, y1):
        if x0 > x1:
            x0, x1 = x1, x0
        if y0 > y1:
            y0, y1 = y1, y0
        seen = []
        for gx in range(int(x0 // BUCKET), int(x1 // BUCKET) + 1):
            for gy in range(int(y0 // BUCKET), int(y1 // BUCKET) + 1):
                for b in grid.get((gx, gy), ()):
                    if b[0] <= x1 and x0 < b[2] and b[1] <= y1 and y0 < b[3]:
                        seen.append(b)
        return seen

    def wall(self, x0, y0, x1, y1):
        found = self._find(self.walls, x0, y0, x1, y1)
        return found[0] if found else None

    def support(self, x0, y0, x1, y1):
        """The highest-topped support meeting the box."""
        found = self._find(self.supports, x0, y0, x1, y1)
        return min(found, key=lambda b: b[1]) if found else None


def fly(S, x, y, jump, moves, limit=150):
    """The player's motion from standing at (x, y): a jump held for its whole rise (or a walk off
    an edge), with `moves` giving the horizontal key for each step (-1, 0, 1; its last entry holds
    on). The stand (x, top) it lands on, or None when it dies out of the room or flies on."""
    vs, grav, air, jt = 0.0, 0.0, 0, 0
    for step in range(limit):
        d = moves[min(step, len(moves) - 1)]
        if vs > MAX_FALL:
            vs = MAX_FALL
        if step > 0 or not jump:
            below = S.support(x - HALF_W + 1, y + HALF_H + 1, x + HALF_W - 1, y + HALF_H + vs + 1)
            if below is not None and (air > 0 or not any(moves)) and vs >= 0:
                return (x, below[1])
            if below is None and air == 0:
                air, grav = 1, GRAV
        if vs < 0:
            ceiling = S.wall(x - HALF_W + 1, y - HALF_H + vs, x + HALF_W - 1, y - HALF_H)
            if ceiling is not None:
                vs = 0.0
                y = ceiling[3] + HALF_H
        if d:
            ahead = S.wall(x + d * HALF_W, y - HALF_H + 1, x + d * (HALF_W + HSP), y + HALF_H - 1) \
                if d > 0 else S.wall(x - HALF_W - HSP, y - HALF_H + 1, x - HALF_W, y + HALF_H - 1)
            if ahead is not None:
                x = ahead[0] - HALF_W if d > 0 else ahead[2] + HALF_W
            else:
                x += d * HSP
        if jump and step == 0:
            vs, grav, jt, air = -VSP, GRAV, JUMP_TIME, air + 1
        if jump and jt > 0:
            if jt % 2 == 0:
                vs -= VSP
            jt -= 1
        vs += grav
        y += vs
        if y > 6400 + 64 or y < -64 or x < 0 or x > 9600:
            return None
    return None


def stands(S, x0, x1, top):
    """The x positions (on the 4-pixel walk grid) between x0 and x1 where a player stands on `top`."""
    out = []
    x = x0 - (x0 % HSP)
    while x <= x1:
        y = top - HALF_H
        b = S.support(x - HALF_W + 1, y + HALF_H + 1, x + HALF_W - 1, y + HALF_H + 1)
        if b is not None and b[1] == top and S.wall(x - HALF_W, y - HALF_H, x + HALF_W, y + HALF_H - 1) is None:
            out.append(x)
        x += HSP
    return out


# Input plans tried from each launch point, for each direction d: (jump, moves).
def plans(d):
    return [(True, [d]), (True, [0] * 6 + [d]), (True, [0] * 12 + [d]), (True, [d] * 6 + [0]),
            (True, [0]), (False, [d]), (False, [d, d, d, 0])]


def reachable(S, start, portals=(), limit_nodes=200000):
    """Walkable floor segments (top, x0, x1) reached from `start` (x, top)."""
    seg_of = {}

    def segment(x, top):
        key = (int(round(x)) - int(round(x)) % HSP, top)
        if key in seg_of:
            return seg_of[key]
        # Walk both ways from x while the player can stand.
        def ok(px):
            y = top - HALF_H
            b = S.support(px - HALF_W + 1, y + HALF_H + 1, px + HALF_W - 1, y + HALF_H + 1)
            return b is not None and b[1] == top and S.wall(px - HALF_W, y - HALF_H, px + HALF_W, y + HALF_H - 1) is None
        x0 = key[0]
        if not ok(x0):
            x0 += 2 if ok(x0 + 2) else 0
            if not ok(x0):
                return None
        a = b = x0
        while ok(a - HSP):
            a -= HSP
        while ok(b + HSP):
            b += HSP
        seg = (top, a, b)
        for px in range(a, b + 1, HSP):
            seg_of[(px - px % HSP, top)] = seg
        return seg

    first = segment(*start)
    seen = {first}
    todo = [first]
    while todo and len(seen) < limit_nodes:
        top, a, b = todo.pop()
        launch = sorted(set(list(range(a, b + 1, 24)) + [b]))
        landed = []
        for x in launch:
            for d in (-1, 1):
                for jump, moves in plans(d):
                    if not jump and not (x == a and d < 0 or x == b and d > 0):
                        continue
                    hit = fly(S, x, top - HALF_H, jump, moves)
                    if hit:
                        landed.append(hit)
        for (px0, py0, px1, py1), tx, ty in portals:
            if px1 >= a - HALF_W and px0 <= b + HALF_W and py0 <= top and py1 >= top - 2 * HALF_H:
                hit = fly(S, tx, ty, False, [0])
                if hit:
                    landed.append(hit)
        for hx, htop in landed:
            seg = segment(hx, htop)
            if seg and seg not in seen:
                seen.add(seg)
                todo.append(seg)
    return seen


def self_test():
    """The model on small worlds: what a jump reaches and what it does not."""
    floor = (0, 400, 800, 416)
    start = (100, 400)

    def tops(walls, platforms=()):
        S = Solids(list(walls), list(platforms))
        return {seg[0] for seg in reachable(S, start)}

    checks = [
        ("a floor", tops([floor]) == {400}),
        ("a ledge 32 pixels up", 368 in tops([floor, (200, 368, 300, 384)])),
        ("not a ledge 64 pixels up", 336 not in tops([floor, (200, 336, 300, 352)])),
        ("a thin platform 40 pixels up, through it from below", 360 in tops([floor], [(90, 360, 140, 362)])),
        ("rungs 32 pixels apart", 272 in tops([floor], [(90, t, 140, t + 2) for t in range(368, 271, -32)])),
        ("not past a ceiling over the rungs", 272 not in tops([floor, (80, 300, 160, 316)],
                                                             [(90, t, 140, t + 2) for t in range(368, 271, -32)])),
        ("a gap of 64 pixels", 400 in {s[0] for s in reachable(Solids([(0, 400, 300, 416), (364, 400, 800, 416)], []), start)}
         and any(s[1] >= 356 for s in reachable(Solids([(0, 400, 300, 416), (364, 400, 800, 416)], []), start))),
        ("not a gap of 200 pixels", not any(s[1] > 400 for s in reachable(Solids([(0, 400, 300, 416), (500, 400, 800, 416)], []), start))),
        ("down off an edge", 600 in tops([(0, 400, 300, 416), (0, 600, 800, 616)])),
        ("a portal's far side", 200 in {s[0] for s in reachable(Solids([floor, (3000, 200, 3100, 216)], []), start,
                                                                   [((150, 390, 152, 392), 3050, 180)])}),
    ]
    failed = [name for name, ok in checks if not ok]
    for name in failed:
        print("reach: the model gets %s wrong" % name)
    return not failed


if __name__ == "__main__":
    import sys
    sys.exit(0 if "--self-test" in sys.argv and self_test() else 1)
