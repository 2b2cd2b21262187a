// Makes the world: N sprites at random in the window.
scr_record(-1);
var n;
n = real(environment_get_variable("SCENE_N"));
random_set_seed(1);
repeat (n) instance_create(irandom(624), irandom(464), o_sprite);
global.last = get_timer();
