// The motion and collision passes end here: its time goes to the record.
if (scr_record(get_timer() - global.clock_t0)) {
    global.hits = 0;
    with (o_mover) global.hits += hits;
    show_debug_message("HITS " + string(global.hits));
    game_end();
}
