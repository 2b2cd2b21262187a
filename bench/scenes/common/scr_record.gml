// scr_record(us): keeps one frame's time (microseconds). The first 10 frames warm
// up, then SCENE_FRAMES times are kept; after the last one it prints the best (the
// least), the median and the mean ("RESULT best median M mean M") and answers true,
// and the caller ends the game. scr_record(-1), from the scene's create event, starts the record.
var n, i, sum, median;
if (argument0 < 0) {
    global.record_list = ds_list_create();
    global.record_frames = real(environment_get_variable("SCENE_FRAMES"));
    global.record_warm = 10;
    return false;
}
if (global.record_warm > 0) {
    global.record_warm -= 1;
    return false;
}
ds_list_add(global.record_list, argument0);
n = ds_list_size(global.record_list);
if (n < global.record_frames) return false;
sum = 0;
for (i = 0; i < n; i += 1) sum += ds_list_find_value(global.record_list, i);
ds_list_sort(global.record_list, true);
median = ds_list_find_value(global.record_list, n div 2);
show_debug_message("RESULT " + string_format(ds_list_find_value(global.record_list, 0), 1, 3) + " median "
                   + string_format(median, 1, 3) + " mean " + string_format(sum / n, 1, 3));
return true;
