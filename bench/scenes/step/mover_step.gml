x += dx;
y += dy;
if (x < 0 || x > global.side) dx = -dx;
if (y < 0 || y > global.side) dy = -dy;
if (place_meeting(x, y, o_wall)) hits += 1;
