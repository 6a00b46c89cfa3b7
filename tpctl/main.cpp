// tpctl's entry point; the backend linked beside it says where the service is.
#include "Tpctl.h"

int main(int argc, char** argv) {
    return tpctl::Main(argc, argv);
}
