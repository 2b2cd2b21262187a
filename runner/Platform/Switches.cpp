// The command-line switches and argument list.
#include "Platform/Switches.h"

CommandLineSwitches g_Switches;
std::vector<std::string> g_CommandLineArguments;
