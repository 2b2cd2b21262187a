// The machine identifier that binds secure map files to the machine that wrote
// them: the systemd machine id (/etc/machine-id, else the D-Bus copy in
// /var/lib/dbus/machine-id), or "NOT SUPPORTED" when neither can be read.
#pragma once

// A new memory-manager text the caller frees; the same on every call on one
// machine. Surrounding white space (the file's line end) is not part of it.
void Vovo_GetMachineId(char** out);
// Reads the identifier from `path` instead (tests standing in for another
// machine); null goes back to the system files.
void Vovo_SetMachineIdFile(const char* path);
