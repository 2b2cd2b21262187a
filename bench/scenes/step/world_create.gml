// Makes the world: N/10 walls and N movers at random in a square of 40 pixels a mover.
scr_record(-1);
var n;
n = real(environment_get_variable("SCENE_N"));
global.side = sqrt(n) * 40;
random_set_seed(1);
repeat (n div 10) instance_create(irandom(global.side), irandom(global.side), o_wall);
repeat (n) instance_create(random(global.side), random(global.side), o_mover);
