// Each test three times; the best time of each is printed in microseconds.
var best_calls, best_with, t0, t, s, i;
repeat (1000) instance_create(0, 0, o_thing);
best_calls = -1;
best_with = -1;
repeat (3) {
    t0 = get_timer();
    s = 0;
    for (i = 0; i < 1000000; i += 1) s += scr_add3(i, 1, 2);
    t = get_timer() - t0;
    if (s != 500002500000) show_debug_message("calls gave " + string(s));
    if (best_calls < 0 || t < best_calls) best_calls = t;

    t0 = get_timer();
    repeat (1000) with (o_thing) v += 1;
    t = get_timer() - t0;
    if (best_with < 0 || t < best_with) best_with = t;
}
global.sum = 0;
with (o_thing) global.sum += v;
if (global.sum != 3000000) show_debug_message("with gave " + string(global.sum));
show_debug_message("RESULT calls " + string(best_calls) + " with " + string(best_with));
game_end();
