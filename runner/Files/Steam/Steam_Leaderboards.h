// The leaderboard table and queue's start and end, for the stats' start-up and
// shut-down (Steam_UserStats.h holds the operations).
#pragma once

// An empty table with room for 64 records.
void Leaderboard_CreateTable();
// Frees the table, the queued requests and the waiting handlers.
void Leaderboard_FreeAll();
