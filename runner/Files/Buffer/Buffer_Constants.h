// The names of the buffer kinds, data types and seek bases as constants of game code.
#pragma once

// Registers buffer_fixed ... buffer_vbuffer, buffer_u8 ... buffer_text and
// buffer_seek_start, buffer_seek_relative, buffer_seek_end.
void Buffer_InitConstants();
