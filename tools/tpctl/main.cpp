#include "Tpctl.h"

int main(int argc, char** argv) {
    return tpctl::Main(argc, argv);
}
