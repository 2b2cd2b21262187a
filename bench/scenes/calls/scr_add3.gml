return argument0 + argument1 + argument2;
