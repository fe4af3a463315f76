#pragma once

#include "commun/resultat.hpp"

#include <string>

namespace kalumo::plateforme {

// Hands a file path or a URL (UTF-8) to the system opener, never through a command interpreter, so no
// character of it can run a command: xdg-open as one argument of its argument vector on Linux, the
// shell's "open" (ShellExecuteExW) on Windows. Does not wait for the program that opens it.
// Failure text: the system's own, when the opener cannot be started.
Resultat<Rien> ouvrir_avec_le_systeme(std::string const& cible);

} // namespace kalumo::plateforme
