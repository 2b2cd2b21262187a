// Command line: the tokenizer and the option scan. The switches it sets and the
// argument list live in Platform/Switches.h, where every layer can read them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Platform/Switches.h"

// Reads the next argument of `text` from `position`, keeps it in the argument
// list and in `token`; returns the position reached. An empty token means the
// text held no further argument.
size_t Main_TokenizeCommandLine(size_t position, const std::string& text, std::string& token);

// Splits a command line given as one text (blanks separate, double quotes group).
std::vector<std::string> Main_SplitCommandLine(const std::string& text);

// The option scan over a command line already split into arguments.
void Main_ParseArguments(const std::vector<std::string>& arguments);
// The option scan over one command-line text.
void Main_ParseCommandLine(const char* text);
