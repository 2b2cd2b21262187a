"""A conservative model of the player's moves over room_game's walls and platforms: which places a
player can stand on, starting from the player's start, by walking, walking off an edge, jumping
(straight up, across, or up and then across) and taking the portals whose destinations are fixed.
genworld.py runs it over the layout it writes and fails naming every area the player cannot reach.

The rules are the player's own (game/Player.cpp): 4 pixels a step, a 10 x 18 body, gravity 0.5, a
jump of vspeed -2 with 2 more on every second of its first 6 held steps, vspeed at most 12, floors
found just under the feet, walls stopping the body ahead and the head above, and the vampire form's
second jump in the air. Hazards are not walked around by the walk itself: the world's rules below
(checkpoints, arenas' ways out, the stages' goals, the bosses' entrances) weigh them where the
rule says.
"""

HSP, GRAV, VSP, JUMP_TIME, MAX_FALL = 4, 0.5, 2, 6, 12
HALF_W, HALF_H = 5, 9
BUCKET = 64


class Solids:
    """Wall and platform boxes (x0, y0, x1, y1) in a spatial hash."""

    def __init__(self, walls, platforms):
        self.wall_boxes, self.platform_boxes = list(walls), list(platforms)
        self.flights = {}   # fly's answers, by its question: the rules ask many of them again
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
        """A wall meeting the box (the first found), or None."""
        if x0 > x1:
            x0, x1 = x1, x0
        if y0 > y1:
            y0, y1 = y1, y0
        grid = self.walls
        for gx in range(int(x0 // BUCKET), int(x1 // BUCKET) + 1):
            for gy in range(int(y0 // BUCKET), int(y1 // BUCKET) + 1):
                for b in grid.get((gx, gy), ()):
                    if b[0] <= x1 and x0 < b[2] and b[1] <= y1 and y0 < b[3]:
                        return b
        return None

    def support(self, x0, y0, x1, y1):
        """The highest-topped support meeting the box."""
        found = self._find(self.supports, x0, y0, x1, y1)
        return min(found, key=lambda b: b[1]) if found else None


def fly(S, x, y, jump, moves, limit=150, again=None):
    """The player's motion from standing at (x, y): a jump held for its whole rise (or a walk off
    an edge), with `moves` giving the horizontal key for each step (-1, 0, 1; its last entry holds
    on), and with `again` the step at which a second jump (the vampire's, in the air) is pressed.
    The stand (x, top) it lands on, or None when it dies out of the room or flies on."""
    key = (x, y, jump, tuple(moves), limit, again)
    if key not in S.flights:
        S.flights[key] = _fly(S, x, y, jump, moves, limit, again)
    return S.flights[key]


def _fly(S, x, y, jump, moves, limit, again):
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
        if jump and step == 0 or step == again and air > 0:
            vs, grav, jt, air = -VSP, GRAV, JUMP_TIME, air + 1
        if jt > 0:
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


# The same with a second jump in the air (the vampire form's max_jump 2): (jump, moves, again).
def double_plans(d):
    return [(True, [d], 12), (False, [d], 4)]


def reachable(S, start, portals=(), limit_nodes=200000, jumps=1, bounds=None):
    """Walkable floor segments (top, x0, x1) reached from `start` (x, top); `jumps` 2 for a player
    with a second jump in the air; with `bounds` (x0, y0, x1, y1) only floors inside it."""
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
    if first is None:
        return set()
    seen = {first}
    todo = [first]
    while todo and len(seen) < limit_nodes:
        top, a, b = todo.pop()
        launch = sorted(set(list(range(a, b + 1, 24)) + [b]))
        landed = []
        for x in launch:
            for d in (-1, 1):
                tries = [p + (None,) for p in plans(d)] + (double_plans(d) if jumps > 1 else [])
                for jump, moves, again in tries:
                    if not jump and not (x == a and d < 0 or x == b and d > 0):
                        continue
                    hit = fly(S, x, top - HALF_H, jump, moves, again=again)
                    if hit:
                        landed.append(hit)
        for (px0, py0, px1, py1), tx, ty in portals:
            if px1 >= a - HALF_W and px0 <= b + HALF_W and py0 <= top and py1 >= top - 2 * HALF_H:
                hit = fly(S, tx, ty, False, [0])
                if hit:
                    landed.append(hit)
        for hx, htop in landed:
            if bounds and not (bounds[0] <= hx <= bounds[2] and bounds[1] <= htop <= bounds[3]):
                continue
            seg = segment(hx, htop)
            if seg and seg not in seen:
                seen.add(seg)
                todo.append(seg)
    return seen


# ---------------------------------------------------------------- the world's rules

# A revived player is out of a hazard's reach when the hazard keeps this far from its fall and stand.
REVIVE_MARGIN = 4
# And a player revived steps this far either way (six steps of a walk) out of every hazard's reach.
STEP_AWAY = 24


def meets(a, b, margin=0):
    return a[0] - margin < b[2] and b[0] < a[2] + margin and a[1] - margin < b[3] and b[1] < a[3] + margin


def stand_box(x, top):
    """The player's box standing at x on a floor whose top is `top`."""
    return (x - HALF_W, top - 2 * HALF_H, x + HALF_W, top)


# How far a jump straight up lifts the player (the rules of fly: 48 pixels).
JUMP_RISE = 48


def segment_box(seg, rise=0):
    """Every box a player standing or walking on the segment (top, x0, x1) covers, and with `rise`
    what it covers jumping that high from there."""
    top, a, b = seg
    return (a - HALF_W, top - 2 * HALF_H - rise, b + HALF_W, top)


def on_segment(x, top, segments):
    """The segment of `segments` that the stand (x, top) lies on, or None."""
    for seg in segments:
        if seg[0] == top and seg[1] - HSP <= x <= seg[2] + HSP:
            return seg
    return None


def revive_point(x, y, yscale):
    """Where a checkpoint puts the player: 2 pixels above it, or below one drawn upside down."""
    return x, y - 2 * yscale


def revive_faults(S, checkpoints, hazards):
    """Every checkpoint's revive point is out of every hazard's reach: the player put there is not
    in a wall, falls onto a floor, and neither its fall nor its stand meets a hazard of its form.
    `checkpoints`: (name, x, y, yscale, form); `hazards`: (what, box, forms). Returns the faults,
    each naming the checkpoint, and the stands {name: (x, top)} the revives land on."""
    faults, landed = [], {}
    for name, x, y, ys, form in checkpoints:
        rx, ry = revive_point(x, y, ys)
        body = (rx - HALF_W + 1, ry - HALF_H + 1, rx + HALF_W - 1, ry + HALF_H - 1)
        if S.wall(*body) is not None:
            faults.append("the checkpoint %s revives the player inside a wall at (%g, %g)" % (name, rx, ry))
            continue
        hit = fly(S, rx, ry, False, [0])
        if hit is None:
            faults.append("the checkpoint %s revives the player over no floor at (%g, %g)" % (name, rx, ry))
            continue
        landed[name] = hit
        column = (rx - HALF_W, ry - HALF_H, rx + HALF_W, hit[1])
        # The player revived must be able to step off the spot: a hazard beside the stand (a
        # glow's reach over the floor's ends) kills the first step, and the revive loops as one
        # in the hazard does.
        beside = (hit[0] - HALF_W - STEP_AWAY, hit[1] - 2 * HALF_H, hit[0] + HALF_W + STEP_AWAY, hit[1])
        for what, box, forms in hazards:
            if form not in forms:
                continue
            if meets(column, box, REVIVE_MARGIN):
                faults.append("the checkpoint %s revives the player at (%g, %g) in the reach of %s"
                              % (name, rx, ry, what))
                break
            if meets(beside, box, REVIVE_MARGIN):
                faults.append("the checkpoint %s revives the player at (%g, %g) within a step of %s"
                              % (name, rx, ry, what))
                break
    return faults, landed


def way_faults(checkpoints, landed, segments_by_form):
    """Every checkpoint stands on a way a player of its form walks: a player on a floor it reaches
    meets the checkpoint (16 x 16 about its place) standing or with a jump straight up, and the
    floor the revive lands on is one it reaches. `segments_by_form`: {form: the segments reachable
    in that form}."""
    faults = []
    for name, x, y, ys, form in checkpoints:
        segments = segments_by_form.get(form, ())
        box = (x - 8, y - 8, x + 8, y + 8)
        if not any(meets(segment_box(seg, JUMP_RISE), box) for seg in segments):
            faults.append("the checkpoint %s at (%d, %d) stands on no way a player walks" % (name, x, y))
        elif name in landed and on_segment(landed[name][0], landed[name][1], segments) is None:
            faults.append("the checkpoint %s at (%d, %d) revives the player onto a floor off the ways"
                          % (name, x, y))
    return faults


def exit_faults(S, arenas, checkpoints, portals=()):
    """From every boss arena a player reaches a checkpoint of the form it holds after the reward.
    `arenas`: (boss, (x, y) where the reward leaves the player, its feet at y, form, jumps, near)
    with `near` the farthest the way may lead (pixels) for a death in the fight to revive near it;
    `checkpoints` as revive_faults'. Returns the faults and {boss: the checkpoints reached}."""
    faults, found = [], {}
    for boss, start, form, jumps, near in arenas:
        first = fly(S, start[0], start[1] - HALF_H, False, [0])
        bounds = (start[0] - near, start[1] - near, start[0] + near, start[1] + near)
        segments = reachable(S, first, portals, jumps=jumps, bounds=bounds) if first else set()
        mine = [(n, x, y) for n, x, y, ys, f in checkpoints if f == form]
        met = [n for n, x, y in mine
               if abs(x - start[0]) <= near and any(meets(segment_box(seg, JUMP_RISE), (x - 8, y - 8, x + 8, y + 8))
                                              for seg in segments)]
        found[boss] = met
        if not met:
            faults.append("from the %s's arena no checkpoint within %d pixels is reached after the reward" % (boss, near))
    return faults, found


def goal_faults(S, stages, portals=()):
    """Each stage's next goal is reachable with the stage's abilities: `stages` (stage, (x, top)
    start, jumps, goal name, goal boxes, blocked boxes[, bounds]). A goal is met when a player
    standing on a reached floor meets one of its boxes; the blocked boxes (a boss's body standing
    in the way) are solid for the walk; with bounds (x0, y0, x1, y1) the walk keeps inside them."""
    faults = []
    for stage, start, jumps, goal, boxes, blocked, *bounds in stages:
        T = Solids(list(S.wall_boxes) + list(blocked), list(S.platform_boxes)) if blocked else S
        segments = reachable(T, start, portals, jumps=jumps, bounds=bounds[0] if bounds else None)
        if not any(meets(segment_box(seg), b) for seg in segments for b in boxes):
            faults.append("at the stage %s, %s cannot be reached" % (stage, goal))
    return faults


def entrance_faults(falls, ways):
    """A boss's entrance and intro fall never meet the player's way in: `falls` (boss, box the
    boss's body sweeps as it enters), `ways` {boss: the stands (x, top) or segments of the way in}."""
    faults = []
    for boss, box in falls:
        for w in ways.get(boss, ()):
            where = segment_box(w) if len(w) == 3 else stand_box(*w)
            if meets(where, box):
                faults.append("the %s's entrance meets the way in at %s" % (boss, (w,)))
                break
    return faults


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
    # The world's rules, each broken by a small layout and kept by its mended twin.
    S = Solids([floor], [])
    spikes = ("spikes", (190, 384, 210, 400), ("human", "vampire"))
    glow = ("a glow", (180, 330, 220, 370), ("vampire",))
    cp = [("c", 200, 360, 1, "human")]

    def revive(checkpoints, hazards, walls=(floor,)):
        return revive_faults(Solids(list(walls), []), checkpoints, hazards)[0]

    segs = {"human": reachable(S, start), "vampire": reachable(S, start, jumps=2)}
    checks += [
        ("a revive that falls onto spikes", revive(cp, [spikes]) and not revive(cp, [])),
        ("a glow that only the vampire dies in", revive([("c", 200, 360, 1, "vampire")], [glow])
         and not revive(cp, [glow])),
        ("a revive inside a wall", revive(cp, [], [floor, (190, 350, 210, 370)])),
        ("a revive beside a glow over the floor", revive([("c", 200, 360, 1, "vampire")], [("a glow", (150, 340, 180, 386), ("vampire",))])
         and not revive([("c", 200, 360, 1, "vampire")], [("a glow", (150, 340, 180, 372), ("vampire",))])),
        ("a revive over no floor", revive([("c", 900, 360, 1, "human")], [])),
        ("a checkpoint hanging out of reach", way_faults([("c", 200, 300, 1, "human")], {}, segs)
         and not way_faults([("c", 200, 376, 1, "human")], {}, segs)),
        ("a checkpoint of the other form's ways", way_faults([("c", 200, 376, 1, "vampire")], {}, {"human": segs["human"]})),
        ("an arena with no checkpoint reached", exit_faults(S, [("b", (100, 400), "human", 1, 800)],
                                                              [("c", 200, 300, 1, "human")])[0]
         and not exit_faults(S, [("b", (100, 400), "human", 1, 800)], [("c", 200, 376, 1, "human")])[0]),
        ("an arena whose checkpoint is too far", exit_faults(S, [("b", (100, 400), "human", 1, 50)],
                                                               [("c", 700, 376, 1, "human")])[0]),
        ("a goal behind a boss's body", goal_faults(S, [("s", start, 1, "g", [(600, 380, 620, 400)], [(300, 300, 340, 400)])])
         and not goal_faults(S, [("s", start, 1, "g", [(600, 380, 620, 400)], [])])),
        ("an intro fall onto the way in", entrance_faults([("b", (290, 200, 330, 400))], {"b": [(top, a, b) for top, a, b in segs["human"]]})
         and not entrance_faults([("b", (290, 200, 330, 300))], {"b": [(300, 400)]})),
    ]
    failed = [name for name, ok in checks if not ok]
    for name in failed:
        print("reach: the model gets %s wrong" % name)
    return not failed


if __name__ == "__main__":
    import sys
    sys.exit(0 if "--self-test" in sys.argv and self_test() else 1)
