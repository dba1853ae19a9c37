// The artsift program: everything happens in run_program.
#include "run/run.h"

int main(int argc, char **argv)
{
    run_program(argc, argv);
}
