// The time since the last step's start, a whole frame, goes to the record.
var now;
now = get_timer();
if (scr_record(now - global.last)) game_end();
global.last = now;
