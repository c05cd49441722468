#include "conversion/program.h"

int main(int argc, char** argv) { return doorweft::program_main(argc, argv); }
