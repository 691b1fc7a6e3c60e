/*
 * Passes the command line to StartUp::Run and returns its exit code.
 */
#include "StartUp.h"

int main(int argc, char* argv[]) {
    return StartUp::Run(argc, argv);
}
