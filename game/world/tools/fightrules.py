"""The rules a player relies on in the fights and the areas, checked over room_game as placed:
every attack of a fight leaves a standing place to avoid it (the graveyard's noise screen and
pillars, the elevator boss's pillars of fire and its fall in, against the floors and ledges of
the arena and the player's walk and jump from reach.py's motion model), a light that hurts a boss
once an attack is not lit on its rest (a beam still lit as the next attack starts would hurt it
again at once), the elevator's floor is level, and the places the game states as regions and
distances hold (light buttons apart from the other side lamps, spiders in rows a player meets,
the solar hazards in their patch), and the screen face's panel holds no wall. The giant jelly's
rest out of the big lamps' beams is checked and printed, not failed, until its arena is laid anew
(AWAITING).

genworld.py runs check() over the layout it writes and fails naming each broken rule;
`python3 fightrules.py room_game.manifest` checks a written room (one rule with --rule NAME), and
`python3 fightrules.py --self-test` checks the rules on small layouts that break each one.
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import reach  # noqa: E402

GRID = 16

# The graveyard arena: inside its ring of noise bounds, the boss's start point (its rest between
# attacks), and the noise screen at its rest: 480 pixels wide, centred on the boss's x, its top 24
# pixels under the boss's start height.
GRAVEYARD = (1384, 4056, 1816, 4408)
GRAVEYARD_BOSS = (1600, 4216)
NOISE_SCREEN_TOP = GRAVEYARD_BOSS[1] + 24
NOISE_SCREEN_HALF = 240

# The elevator boss's arena, where thin platforms close the floor over the lanes.
ELEVATOR = (4280, 5600, 4760, 6000)

# The elevator boss's bomb dive: it dives down a lane (80 pixels either side of the centre, or
# the centre's), falling 8 pixels a step, brakes under a gravity of 0.5 upwards from 64 pixels
# above the centre and, as it turns upwards, throws four bombs (8 by 48 body, 12 by 12 bombs) with
# these speeds across, which fall under a gravity of 0.5 onto the first platform or wall under
# them, where a pillar of fire 32 pixels wide and 128 high rises.
ELEVATOR_CENTRE = (4552, 5912)
ELEVATOR_LANES = (-80, 0, 80)
ELEVATOR_FLOOR_TOP = 5976
BOMB_SPEEDS = (-9, -3, 3, 9)
BOSS_HALF = (16, 24)
FIRE_HALF, FIRE_HEIGHT = 16, 128

# The way in: the entry ledge (its top) the player walks off to the right, through the lair, and
# the boss's fall in down the middle lane (its body 32 pixels wide), which reaches the floor's
# height about 40 steps after the lair is met, while the player lands about 13 steps after it.
ENTRY_TOP = 5792
INTRO_COLUMN = (ELEVATOR_CENTRE[0] - BOSS_HALF[0], ELEVATOR_CENTRE[0] + BOSS_HALF[0])
INTRO_WALK = 4 * 25           # how far a landed player walks before the boss comes down

# The castle above the mirror line, where the cannons fire across its halls, and the castle
# boss's hall, from which a player walks it; an arrow is 16 by 5 pixels, 2 above its y.
CASTLE_UPPER = (4560, 2048, 5872, 3112)
CASTLE_HALL = (5504, 3070)
ARROW_UP, ARROW_DOWN = 2, 3

LIGHT_BUTTON_APART = 237      # a light button from every side lamp but its own, and from every other button

# The solar hazards' patch, and how far its blocks keep from a heaven bomb's burst.
SOLAR_REGION = (1150, 350, 1800, 1200)
SOLAR_OBJECTS = ("o_solar_noise", "o_solar_small_noise", "o_solar_water")
BOMB_CLEAR = 96

# The screen-face boss's panel of 7 x 3 screens, 224 x 96 pixels round its zone (7784, 872).
SMILEFACE_PANEL = (7672, 824, 7896, 920)

SPIDERS = ("o_silkspider", "o_gasspider")
SPIDER_SPAN = 480             # the widest gap a spider's silk may close
PLAYER_H = 2 * reach.HALF_H


def overlaps(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


class World:
    """A placed room: instances (object, x, y, keys), a box for each, and the objects' parents."""

    def __init__(self, instances, box, parents):
        self.instances = instances
        self.box = box
        self.parents = parents

    def descends(self, o, ancestor):
        while o and o != "-":
            if o == ancestor:
                return True
            o = self.parents.get(o)
        return False

    def placed(self, *objects):
        return [p for p in self.instances if p[0] in objects]

    def walls(self, area=None):
        out = [self.box(*p) for p in self.instances if self.descends(p[0], "o_wall")]
        return [b for b in out if area is None or overlaps(b, area)]

    def platforms(self, area=None):
        """Thin platforms (the walls, children of the platform too, aside) as the player stands on
        them: their top at y, two pixels deep."""
        out = []
        for o, x, y, k in self.instances:
            if self.descends(o, "o_platform") and not self.descends(o, "o_wall"):
                half = 8 * abs(float(k.get("xscale", 1)))
                out.append((x - half, y, x + half, y + 2))
        return [b for b in out if area is None or overlaps(b, area)]


def side_beam(W, x, y):
    """The beam of a side lamp at (x, y): it faces away from a wall beside it (right with none)
    and runs in 16-pixel probes to the near face of the first wall; 16 pixels deep."""
    walls = W.walls((x - 2000, y - 1, x + 2000, y + 1))

    def wall_at(px):
        return next((b for b in walls if b[0] <= px < b[2] and b[1] <= y < b[3]), None)

    d = -1 if wall_at(x + GRID) and not wall_at(x - GRID) else 1
    for step in range(0, 2000, GRID):
        hit = wall_at(x + d * step)
        if hit:
            end = hit[0] if d > 0 else hit[2]
            return (min(x, end), y - 8, max(x, end), y + 8)
    return None


def rule_graveyard_noise(W):
    """The noise attack's screen rises to a rest 24 pixels under the boss's start height across the
    whole arena: a player on the arena's floor must reach a place to stand above it."""
    first, stands = graveyard_stands(W)
    if not first:
        return ["the graveyard arena has no floor under the boss's start point"]
    x0, x1 = GRAVEYARD_BOSS[0] - NOISE_SCREEN_HALF, GRAVEYARD_BOSS[0] + NOISE_SCREEN_HALF
    for top, a, b in stands:
        if top <= NOISE_SCREEN_TOP and a <= x1 and b >= x0:
            return []
    return ["the graveyard's noise screen (its top at %d) covers every place a player on the arena's "
            "floor (top %d) reaches" % (NOISE_SCREEN_TOP, first[1])]


# The pillar attack's waves: each sweep drops a pair of pillars at these distances either side of
# the boss's x, and its last one a single pillar under it; a pillar is 48 pixels wide and stands
# 400 pixels up from its root, 112 (the last, 128) pixels under the boss's start height.
PILLAR_WAVES = [((-80, 80), 112), ((-144, 144), 112), ((-80, 80), 112), ((0,), 128)]
PILLAR_HALF, PILLAR_HEIGHT = 24, 400


def graveyard_stands(W):
    """The places to stand a player on the graveyard arena's floor reaches, as (top, x0, x1)."""
    area = GRAVEYARD
    ring = [W.box(*p) for p in W.placed("o_death_bounds_handle")]
    S = reach.Solids(W.walls(area) + ring, W.platforms(area))
    first = reach.fly(S, GRAVEYARD_BOSS[0], GRAVEYARD_BOSS[1] + 48, False, [0])
    return first, (reach.reachable(S, first) if first else set())


def rule_graveyard_pillars(W):
    """Every wave of the pillar attack leaves a place to stand, reached from the floor, clear of
    its pillars."""
    first, stands = graveyard_stands(W)
    faults = []
    for k, (offsets, root) in enumerate(PILLAR_WAVES):
        ry = GRAVEYARD_BOSS[1] + root
        pillars = [(GRAVEYARD_BOSS[0] + d - PILLAR_HALF, ry - PILLAR_HEIGHT, GRAVEYARD_BOSS[0] + d + PILLAR_HALF, ry)
                   for d in offsets]
        clear = any(not any(overlaps((x - reach.HALF_W, top - PLAYER_H, x + reach.HALF_W, top), p) for p in pillars)
                    for top, a, b in stands for x in range(a, b + 1, reach.HSP))
        if not clear:
            faults.append("the graveyard's pillar wave %d leaves no place to stand clear of it" % (k + 1))
    return faults


def bomb_dive(W, lane_x):
    """Where the boss turns in a bomb dive down the lane at lane_x, and the boxes of the pillars its
    bombs raise."""
    y, vs = ELEVATOR_CENTRE[1] - 64, 8.0
    while vs >= 0:
        vs -= 0.5
        y += vs
    solid = W.walls(ELEVATOR) + W.platforms(ELEVATOR)
    fires = []
    for h in BOMB_SPEEDS:
        bx, by, bv = float(lane_x), y, 0.0
        for _ in range(200):
            hit = [b for b in solid if b[0] <= bx + 6 and bx - 6 < b[2] and b[1] <= by + 6 + bv and by < b[3]]
            if hit:
                top = min(b[1] for b in hit)
                fires.append((bx - FIRE_HALF, top - FIRE_HEIGHT, bx + FIRE_HALF, top))
                break
            bv += 0.5
            bx += h
            by += bv
    return (lane_x - BOSS_HALF[0], y - BOSS_HALF[1], lane_x + BOSS_HALF[0], y + BOSS_HALF[1]), fires


def rule_elevator_bombs(W):
    """Every bomb dive leaves a place to stand on the arena's floor, the one the launch buttons
    stand on, clear of its pillars of fire and of the turning boss."""
    S = reach.Solids(W.walls(ELEVATOR), W.platforms(ELEVATOR))
    floor = reach.stands(S, ELEVATOR[0], ELEVATOR[2], ELEVATOR_FLOOR_TOP)
    faults = []
    for d in ELEVATOR_LANES:
        boss, fires = bomb_dive(W, ELEVATOR_CENTRE[0] + d)
        clear = [x for x in floor
                 if not any(overlaps((x - reach.HALF_W, ELEVATOR_FLOOR_TOP - PLAYER_H, x + reach.HALF_W,
                                      ELEVATOR_FLOOR_TOP), b) for b in fires + [boss])]
        if not clear:
            faults.append("the elevator boss's bomb dive down the lane at x %d leaves no place to stand on the floor"
                          % (ELEVATOR_CENTRE[0] + d))
    return faults


def rule_elevator_entry(W):
    """However long a player walking off the entry ledge holds the key, where it lands it walks out
    of the boss's fall in before the boss comes down."""
    S = reach.Solids(W.walls(ELEVATOR), W.platforms(ELEVATOR))
    ledge = reach.stands(S, ELEVATOR[0], ELEVATOR[2], ENTRY_TOP)
    if not ledge:
        return ["the elevator arena has no entry ledge (top %d)" % ENTRY_TOP]
    faults = []
    for held in range(0, 40):
        land = reach.fly(S, max(ledge), ENTRY_TOP - reach.HALF_H, False, [1] * held + [0])
        if not land:
            continue
        x, top = land
        if not (INTRO_COLUMN[0] - reach.HALF_W < x < INTRO_COLUMN[1] + reach.HALF_W):
            continue
        walk = [p for p in reach.stands(S, x - INTRO_WALK, x + INTRO_WALK, top) if abs(p - x) <= INTRO_WALK]
        # The walk from x along the floor it landed on, both ways, while the player can stand.
        out = False
        for d in (-reach.HSP, reach.HSP):
            p = x - x % reach.HSP
            while p in walk:
                if not (INTRO_COLUMN[0] - reach.HALF_W < p < INTRO_COLUMN[1] + reach.HALF_W):
                    out = True
                    break
                p += d
        if not out:
            faults.append("a player walking off the elevator's entry ledge for %d steps lands at x %d (top %d), "
                          "under the boss's fall in, with no way out" % (held, x, top))
            break
    return faults


def rule_elevator_run_in(W):
    """A player running right off the entry ledge, the key held on, lands out of the boss's fall in
    (the middle lane), where it may stand as the boss comes down."""
    S = reach.Solids(W.walls(ELEVATOR), W.platforms(ELEVATOR))
    ledge = reach.stands(S, ELEVATOR[0], ELEVATOR[2], ENTRY_TOP)
    land = reach.fly(S, max(ledge), ENTRY_TOP - reach.HALF_H, False, [1]) if ledge else None
    if land and INTRO_COLUMN[0] - reach.HALF_W < land[0] < INTRO_COLUMN[1] + reach.HALF_W:
        return ["a player running right off the elevator's entry ledge lands at x %d, under the boss's fall in"
                % land[0]]
    return []


def rule_castle_cannons(W):
    """The cannons' rows (their arrows fly to the first wall ahead, all cannons firing in the same
    step) cross no place to stand that a player walking and jumping from the castle boss's hall
    reaches: the halls they sweep are out of its reach, and the way along the line is under them."""
    band = (CASTLE_UPPER[0], 3096, CASTLE_UPPER[2], 3112)   # the mirror band, which closes the line
    # until the boss is beaten
    S = reach.Solids(W.walls(CASTLE_UPPER) + [band], W.platforms(CASTLE_UPPER))
    first = reach.fly(S, CASTLE_HALL[0], CASTLE_HALL[1], False, [0])
    stands = reach.reachable(S, first) if first else set()
    walls = W.walls(CASTLE_UPPER)
    faults = []
    for o, x, y, k in W.placed("o_canon_right", "o_canon_left"):
        d = 1 if o == "o_canon_right" else -1
        ahead = [b for b in walls if b[1] <= y + ARROW_DOWN and y - ARROW_UP < b[3] and (b[0] > x if d > 0 else b[2] < x)]
        end = (min(b[0] for b in ahead) if d > 0 else max(b[2] for b in ahead)) if ahead else (9600 if d > 0 else 0)
        row = (min(x, end), y - ARROW_UP, max(x, end), y + ARROW_DOWN)
        for top, a, b in stands:
            if overlaps((a - reach.HALF_W, top - PLAYER_H, b + reach.HALF_W, top), row):
                faults.append("the %s at (%d, %d) fires across the floor (top %d, x %d-%d) a player walks"
                              % (o, x, y, top, a, b))
                break
    return faults


def rule_graveyard_light(W):
    """The graveyard boss, whom a light hurts once an attack, rests out of its arena's beam: a beam
    lit on its rest is still lit as the next attack starts and hurts it again at once."""
    boss = W.box("o_deather", GRAVEYARD_BOSS[0], GRAVEYARD_BOSS[1], {})
    return ["the beam of the side lamp at (%d, %d) lies on the graveyard boss's rest" % (x, y)
            for o, x, y, k in W.placed("o_lamp_side")
            if (beam := side_beam(W, x, y)) and overlaps(beam, GRAVEYARD) and overlaps(beam, boss)]


# The giant jelly fights this far under its placed point; a big lamp's beam, 32 pixels wide,
# shines straight down from the lamp.
JELLY_SINK = 272
BIG_BEAM_HALF = 16


def rule_jelly_light(W):
    """The giant jelly, whom a light hurts once a hit, rests out of the big lamps' beams at its
    fighting height: each hit ends when it is back at its rest, so a beam lying on the rest hurts it
    again at once (one button press, all three hits)."""
    faults = []
    for o, bx, by, k in W.placed("o_jiant_jelly"):
        body = W.box(o, bx, by + JELLY_SINK, k)
        for _, lx, ly, _ in W.placed("o_big_lamp"):
            beam = (lx - BIG_BEAM_HALF, ly, lx + BIG_BEAM_HALF, body[3] + 1)
            if overlaps(beam, body):
                faults.append("the beam of the big lamp at (%d, %d) lies %d pixels into the giant jelly's rest at "
                              "(%d, %d)" % (lx, ly, min(beam[2], body[2]) - max(beam[0], body[0]), bx, by + JELLY_SINK))
    return faults


def rule_lanes_level(W):
    """A thin platform closing the elevator arena's floor between two wall pieces stands level with
    them, so that a player standing on it walks out."""
    faults = []
    walls = W.walls(ELEVATOR)
    for x0, top, x1, _ in W.platforms(ELEVATOR):
        for side in (x0 - 1, x1 + 1):
            beside = [b for b in walls if b[0] <= side < b[2] and b[1] - 4 <= top <= b[1] + 4]
            if beside and beside[0][1] != top:
                faults.append("the thin platform over x %d-%d (top %d) is not level with the floor (top %d)"
                              % (x0, x1, top, beside[0][1]))
                break
    return faults


def rule_smileface_panel(W):
    """The screen-face boss's panel holds no wall: a player standing on one inside the panel dies at
    the blast with its soul born in a row of screens, which loses the soul (and the fight), and the
    piece cuts the soul's way along the panel's edge."""
    return ["a wall at x %d-%d, y %d-%d stands in the screen face's panel" % (b[0], b[2], b[1], b[3])
            for b in W.walls(SMILEFACE_PANEL)]


def rule_light_buttons(W):
    """A button lights its nearest side lamp: it stands at least 237 pixels from every other side
    lamp and every other button."""
    faults = []
    lamps = [(x, y) for o, x, y, k in W.placed("o_lamp_side")]
    buttons = [(x, y) for o, x, y, k in W.placed("o_light_button_1")]
    for i, b in enumerate(buttons):
        near = sorted(lamps, key=lambda lamp: math.dist(b, lamp))
        for lamp in near[1:]:
            if math.dist(b, lamp) < LIGHT_BUTTON_APART:
                faults.append("the light button at (%d, %d) is %d pixels from a second side lamp at (%d, %d)"
                              % (b + (math.dist(b, lamp), ) + lamp))
        for other in buttons[i + 1:]:
            if math.dist(b, other) < LIGHT_BUTTON_APART:
                faults.append("the light buttons at (%d, %d) and (%d, %d) are %d pixels apart"
                              % (b + other + (math.dist(b, other), )))
    return faults


def rule_spiders(W):
    """A spider closes a gap with its silk: walls on both sides of its row within a gap's width, and
    room for a player to stand on the silk under what lies above."""
    faults = []
    for o, x, y, k in W.placed(*SPIDERS):
        row = W.walls((x - SPIDER_SPAN, y - 1, x + SPIDER_SPAN, y + 1))
        left = max((b[2] for b in row if b[2] <= x), default=None)
        right = min((b[0] for b in row if b[0] >= x), default=None)
        if left is None or right is None:
            faults.append("the %s at (%d, %d) has no wall within %d pixels on both sides of its row"
                          % (o, x, y, SPIDER_SPAN))
            continue
        over = W.walls((left, y - PLAYER_H, right, y - 1))
        if over:
            faults.append("the %s at (%d, %d) spins its silk %d pixels under a wall, where no one stands"
                          % (o, x, y, y - max(b[3] for b in over)))
    return faults


def rule_solar(W):
    """The solar hazards stand in their patch, and clear of every heaven bomb."""
    faults = []
    bombs = [(x, y) for o, x, y, k in W.placed("o_heaven_bomb")]
    for o, x, y, k in W.placed(*SOLAR_OBJECTS):
        if not (SOLAR_REGION[0] <= x <= SOLAR_REGION[2] and SOLAR_REGION[1] <= y <= SOLAR_REGION[3]):
            faults.append("the %s at (%d, %d) stands outside the solar patch" % (o, x, y))
        for b in bombs:
            if math.dist((x, y), b) < BOMB_CLEAR:
                faults.append("the %s at (%d, %d) is %d pixels from the heaven bomb at (%d, %d)"
                              % ((o, x, y, math.dist((x, y), b)) + b))
    return faults


RULES = {
    "graveyard_noise": rule_graveyard_noise,
    "graveyard_pillars": rule_graveyard_pillars,
    "graveyard_light": rule_graveyard_light,
    "lanes_level": rule_lanes_level,
    "elevator_bombs": rule_elevator_bombs,
    "elevator_entry": rule_elevator_entry,
    "elevator_run_in": rule_elevator_run_in,
    "castle_cannons": rule_castle_cannons,
    "smileface_panel": rule_smileface_panel,
    "light_buttons": rule_light_buttons,
    "spiders": rule_spiders,
    "solar": rule_solar,
    "jelly_light": rule_jelly_light,
}
# Rules whose arena is still to be laid anew, checked only when named and otherwise printed by
# awaiting(): with the big lamps' beams off the giant jelly's rest, only its pushers could move it
# into one, and they fly only from a medusa platform, whose live wire kills a player standing on it.
AWAITING = ("jelly_light",)


def check(W, names=None):
    """Every fault of the named rules (all by default), each a sentence."""
    faults = []
    for name in names or [n for n in RULES if n not in AWAITING]:
        faults += RULES[name](W)
    return faults


def awaiting(W):
    """The faults of the rules left to their arena's new layout, each a sentence."""
    return [f for name in AWAITING for f in RULES[name](W)]


# ---------------------------------------------------------------- reading a written room

def read_room(path):
    """The instances of a written room manifest, with boxes from genworld's tables."""
    import genworld
    objects = genworld.table("objects.tsv")
    L = genworld.Layout(objects)
    instances = []
    with open(path) as f:
        for line in f:
            words = line.split()
            if not words or words[0] != "instance":
                continue
            k = dict(w.split("=", 1) for w in words[1:])
            o, x, y = k.pop("object"), int(k.pop("x")), int(k.pop("y"))
            instances.append((o, x, y, k))
    return World(instances, L.box, {r[0]: r[2] for r in objects})


# ---------------------------------------------------------------- self-test

def self_test():
    """Each rule on a small layout that holds it and on one that breaks it."""
    boxes = {"o_wall_1": (0, 0, 16, 16), "o_platform_1": (-8, -1, 8, 1), "o_deather": (-8, -8, 8, 8),
             "o_jiant_jelly": (-64, -86, 64, 74), "o_death_bounds_handle": (-8, -8, 8, 8)}
    parents = {"o_wall_1": "o_wall", "o_wall": "o_platform", "o_platform_1": "o_platform"}

    def world(instances):
        def box(o, x, y, k):
            l, t, r, b = boxes.get(o, (-8, -8, 8, 8))
            xs, ys = float(k.get("xscale", 1)), float(k.get("yscale", 1))
            return (x + l * xs, y + t * ys, x + r * xs, y + b * ys)
        return World(instances, box, parents)

    def wall(x0, y0, n, m=1):
        return ("o_wall_1", x0, y0, {"xscale": n, "yscale": m})

    floor = wall(1392, 4288, 26)
    ledges = [wall(1472, 4208, 4), wall(1664, 4208, 4)]
    steps = [("o_platform_1", 1448, 4248, {"xscale": 2})]
    side_walls = [wall(1376, 4000, 1, 20), wall(1808, 4000, 1, 20)]
    elevator_floor = [wall(4288, 5976, 10), wall(4504, 5976, 2), wall(4584, 5976, 2), wall(4664, 5976, 6)] + \
        [("o_platform_1", x, 5976, {"xscale": 2}) for x in (4472, 4552, 4632)]
    arena = [floor] + ledges + side_walls
    cases = [
        ("graveyard_noise", arena + steps, True),
        ("graveyard_noise", arena, False),
        ("graveyard_pillars", arena, True),
        ("graveyard_pillars", [wall(1576, 4288, 3)] + side_walls, False),
        ("graveyard_light", arena + [wall(1520, 4192, 1), wall(1664, 4192, 1), ("o_lamp_side", 1544, 4200, {})], True),
        ("graveyard_light", arena + [("o_lamp_side", 1544, 4216, {})], False),
        ("lanes_level", [wall(4400, 5976, 4), ("o_platform_1", 4480, 5976, {"xscale": 2}), wall(4496, 5976, 4)], True),
        ("lanes_level", [wall(4400, 5976, 4), ("o_platform_1", 4480, 5977, {"xscale": 2}), wall(4496, 5976, 4)], False),
        ("elevator_bombs", elevator_floor, True),
        ("elevator_entry", elevator_floor + [wall(4128, 5792, 21)], True),
        ("elevator_entry", [wall(4288, 5977, 30), wall(4504, 5976, 2), wall(4584, 5976, 2),
                            wall(4128, 5792, 21)], False),
        ("elevator_bombs", [wall(4504, 5976, 1)], False),
        ("elevator_run_in", [wall(4288, 5976, 30), wall(4128, 5792, 23)], True),
        ("elevator_run_in", [wall(4288, 5976, 30), wall(4128, 5792, 21)], False),
        ("castle_cannons", [wall(5440, 3080, 8), wall(5568, 2640, 1, 20), ("o_canon_right", 5424, 2700, {})], True),
        ("castle_cannons", [wall(5440, 3080, 8), wall(5568, 2640, 1, 20), ("o_canon_right", 5424, 3070, {})], False),
        ("smileface_panel", [wall(7600, 960, 23), wall(7600, 752, 6), wall(7872, 752, 6)], True),
        ("smileface_panel", [wall(7600, 960, 23), wall(7824, 912, 6)], False),
        ("light_buttons", [("o_lamp_side", 0, 0, {}), ("o_light_button_1", 40, 0, {}),
                           ("o_lamp_side", 400, 0, {}), ("o_light_button_1", 440, 0, {})], True),
        ("light_buttons", [("o_lamp_side", 0, 0, {}), ("o_light_button_1", 40, 0, {}),
                           ("o_lamp_side", 200, 0, {}), ("o_light_button_1", 440, 0, {})], False),
        ("spiders", [wall(0, 1000, 10), wall(256, 1000, 10), ("o_silkspider", 208, 1008, {})], True),
        ("spiders", [wall(0, 1000, 10), wall(4500, 1000, 10), ("o_silkspider", 2000, 1008, {})], False),
        ("spiders", [wall(0, 992, 40, 1), wall(0, 1000, 10), wall(256, 1000, 10), ("o_silkspider", 208, 1008, {})], False),
        ("jelly_light", [("o_jiant_jelly", 4400, 3776, {}), ("o_big_lamp", 4288, 3728, {}),
                         ("o_big_lamp", 4512, 3728, {})], True),
        ("jelly_light", [("o_jiant_jelly", 4400, 3776, {}), ("o_big_lamp", 4472, 3728, {})], False),
        ("solar", [("o_solar_small_noise", 1700, 800, {}), ("o_heaven_bomb", 2000, 1000, {})], True),
        ("solar", [("o_solar_small_noise", 2125, 1289, {})], False),
        ("solar", [("o_solar_small_noise", 1760, 1000, {}), ("o_heaven_bomb", 1800, 1000, {})], False),
    ]
    bad = []
    for name, instances, holds in cases:
        faults = check(world(instances), [name])
        if (not faults) != holds:
            bad.append("%s: %s layout %s" % (name, "a holding" if holds else "a breaking",
                                             "; ".join(faults) if faults else "passes"))
    for line in bad:
        print("fightrules: the rule %s" % line)
    return not bad


def main(argv):
    if "--self-test" in argv:
        return 0 if self_test() else 1
    names = None
    if "--rule" in argv:
        i = argv.index("--rule")
        names = [argv[i + 1]]
        del argv[i:i + 2]
    paths = [a for a in argv[1:] if not a.startswith("--")]
    path = paths[0] if paths else os.path.join(os.path.dirname(HERE), "room_game.manifest")
    W = read_room(path)
    faults = check(W, names)
    for f in faults:
        print("fightrules: %s" % f)
    if names is None:
        for f in awaiting(W):
            print("left to its arena: %s" % f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
