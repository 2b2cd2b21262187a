// Steam cloud files and the older Workshop publishing: a publish shares its file
// (and its preview) first and publishes once every share has answered. Results
// the client gives later are only logged; no event reaches the game from here.
#pragma once

#include <cstdint>
#include <string>

void Steam_CreateRemoteStorageCallbacks();
void Steam_DestroyRemoteStorageCallbacks();

double Steam_IsCloudEnabledForApp();
double Steam_IsCloudEnabledForAccount();
double Steam_FilePersisted(const char* name);
double Steam_GetQuotaTotal();
double Steam_GetQuotaFree();
// Writes `size` bytes of the text (cut to the text's own length: nothing past its end is read).
double Steam_FileWrite(const char* name, const char* data, int32_t size);
double Steam_FileWriteFile(const char* name, const char* localName);
// The file's bytes, or false with `out` left empty.
bool Steam_FileRead(const char* name, std::string* out);
double Steam_FileDelete(const char* name);
double Steam_FileExists(const char* name);
double Steam_FileSize(const char* name);
double Steam_FileShare(const char* name);
double Steam_PublishWorkshopFile(const char* file, const char* preview, const char* title, const char* description);
// Whether a publish is under way (tests).
bool Steam_PublishInProgress();
