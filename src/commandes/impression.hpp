#pragma once

// The receipt printer's commands: "imprimer_octets" delivers bytes made by the interface to a printer
// (a network address, a printer installed in the system, or a device file), "lister_imprimantes"
// names the printers installed in the system. The bytes are delivered as they are.

#include "commandes/table.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace kalumo::commandes {

// A ticket is a few kilobytes; a page of test with a logo stays far below this.
inline constexpr std::size_t TAILLE_MAX_IMPRESSION = 1024 * 1024;
// A connection is a small object: a type and an address, a name or a path.
inline constexpr std::size_t TAILLE_MAX_CONNEXION = 4096;

// Connection: {"type":"reseau","adresse":"192.168.1.50","port":9100}, {"type":"systeme","nom":"Caisse"}
// or {"type":"peripherique","chemin":"/dev/usb/lp0"}.
Resultat<Rien> imprimer_octets(std::string const& connexion_json, std::string const& contenu_base64);

std::vector<Commande> commandes_impression();

} // namespace kalumo::commandes
