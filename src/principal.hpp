#pragma once

namespace kalumo {

// The program, with its arguments in UTF-8; called by the entry point of each system.
int principal(int argc, char** argv);

} // namespace kalumo
