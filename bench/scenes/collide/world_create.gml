// Makes the world: N movers at random in a square of 48 pixels a mover.
scr_record(-1);
var n;
n = real(environment_get_variable("SCENE_N"));
global.side = sqrt(n) * 48;
random_set_seed(1);
repeat (n) instance_create(random(global.side), random(global.side), o_mover);
