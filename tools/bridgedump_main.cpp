/*
 * Passes the command line to RunBridgeDump and exits with its status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "tools/BridgeTools.h"

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv, argv + argc);
    return Bridge::RunBridgeDump(args, std::cout);
}
