/*
 * Passes the arguments to kalumo::principal and exits with its result.
 */
#include "principal.hpp"

int main(int argc, char** argv)
{
    return kalumo::principal(argc, argv);
}
