// The runner program.
#include "Linux/Main_Entry.h"

int main(int argc, char** argv) { return Main_Entry(argc, argv); }
