scr_record(-1);
global.last = get_timer();
