// Pelbo's start, step for step as the program's own entry takes it.

#include "StartUp.h"
#include "StartupProbe.h"

#include <memory>

int main(int argc, char* argv[]) {
    std::unique_ptr<TStartupProbe> probe;
    const int restMs = ProbeRestMs(argc, argv);
    return StartUp::Run(argc, argv, [&] { probe = std::make_unique<TStartupProbe>(restMs); });
}
