// tpctl on a device: the command line over the running service, through the service manager.
#include "CommandLine.h"
#include "DeviceBackend.h"

int main(int argc, char** argv) {
    return tpctl::Main(tpctl::DeviceBackend(), argc, argv);
}
