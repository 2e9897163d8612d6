/*
 * Hands the command line to run and exits with its status.
 */
#include "src/app/run.hpp"

int main(int argc, char** argv) { return halvern::run(argc, argv); }
