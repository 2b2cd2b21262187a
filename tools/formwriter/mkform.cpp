// mkform: builds a game data file from a manifest (see README.md).
//
//     mkform MANIFEST OUTPUT
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "FormWriter.h"
#include "Manifest.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkform MANIFEST OUTPUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "mkform: cannot read %s\n", argv[1]);
        return 1;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    formwriter::Form form;
    std::string error;
    if (!formwriter::Manifest_Read(text, form, error)) {
        std::fprintf(stderr, "mkform: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (!form.write(argv[2])) {
        std::fprintf(stderr, "mkform: %s\n", form.error().c_str());
        return 1;
    }
    return 0;
}
