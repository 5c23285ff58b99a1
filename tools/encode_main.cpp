/*
 * Passes the command line and standard streams to runEncode.
 */
#include "tools/encode.h"

#include <iostream>

int main(int argc, char** argv) {
    // Starts past argv[0], the program name.
    return bina::tools::runEncode(std::vector<std::string>(argv + 1, argv + argc), std::cout,
                                  std::cerr);
}
