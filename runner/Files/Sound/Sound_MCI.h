// The media command layer that music and CD audio are driven through: command strings in, answer
// texts out, as a media control interface takes them. Media files (MP3, under an alias) play
// through libmpg123; the CD device answers from a drive handler that has no disc unless one is
// installed. Text from game code is parsed here and never handed on to anything else.
#pragma once

#include <cstdint>

constexpr int32_t MCI_OK = 0;
constexpr int32_t MCIERR_UNRECOGNIZED_COMMAND = 261;
constexpr int32_t MCIERR_FILE_NOT_FOUND = 275;
constexpr int32_t MCIERR_DUPLICATE_ALIAS = 289;
constexpr int32_t MCIERR_INVALID_DEVICE_NAME = 263;
constexpr int32_t MCIERR_BAD_ARGUMENT = 274;
constexpr int32_t MCIERR_CANNOT_PLAY = 296;
constexpr int32_t MCIERR_DEVICE_NOT_READY = 276;

// Runs one command; the answer text (cut to `answerLength` - 1 characters) goes to `answer` when
// given. MCI_OK, or an error code for MCI_GetErrorString.
int32_t MCI_SendString(const char* command, char* answer, int32_t answerLength);
// The text of an error code (cut to `length` - 1 characters); false for an unknown code.
bool MCI_GetErrorString(int32_t code, char* text, int32_t length);

// Sees every command sent (tests).
using MCIObserver = void (*)(const char* command);
void MCI_SetObserver(MCIObserver observer);

// The CD drive: answers a command addressed to "cdaudio". The default has no disc ("status
// cdaudio media present" answers "false", every other command fails as not ready).
using MCICDHandler = int32_t (*)(const char* command, char* answer, int32_t answerLength);
void MCI_SetCDHandler(MCICDHandler handler);

// Refills the playing media files (once a frame).
void MCI_Update();
// Closes every media file.
void MCI_CloseAll();
