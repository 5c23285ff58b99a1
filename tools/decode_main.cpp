/*
 * Runs the decoder on the arguments after the program's name.
 */
#include "tools/decode.h"

#include <iostream>

int main(int argc, char** argv) {
    return bina::tools::run(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
