// tpctl on the host: the command line over the service in this process, on the simulated device.
#include "CommandLine.h"
#include "SimBackend.h"

int main(int argc, char** argv) {
    return tpctl::Main(tpctl::SimBackend(), argc, argv);
}
