dx = random_range(-2, 2);
dy = random_range(-2, 2);
hits = 0;
