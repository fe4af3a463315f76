#pragma once

#include "commun/resultat.hpp"

#include <string>

namespace kalumo::plateforme {

// Hands a file path or a URL to the system opener (xdg-open here) as one argument of its argument
// vector: no shell reads it, so no character of it can run a command. Does not wait for the opener.
// Failure text: the system's own, when the opener cannot be started.
Resultat<Rien> ouvrir_avec_le_systeme(std::string const& cible);

} // namespace kalumo::plateforme
