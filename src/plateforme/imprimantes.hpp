#pragma once

// Delivering bytes to a receipt printer, one way per kind of connection. The bytes are the printer's
// own language, made by the interface: nothing here reads or changes them. Each call returns the
// French text to show when the printer cannot be reached.
//
//   envoyer_reseau("192.168.1.50", 9100, octets, DELAIS_RESEAU);   // a network printer (raw TCP)
//   envoyer_file_systeme("Caisse", octets);                         // a queue of the system's spooler
//   lister_imprimantes_systeme();                                   // the names envoyer_file_systeme takes

#include "commun/resultat.hpp"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kalumo::plateforme {

struct DelaisReseau {
    // Time to open the connection; a printer that is off or on another network answers nothing.
    std::chrono::milliseconds connexion;
    // Time without progress while writing; a printer out of paper stops reading.
    std::chrono::milliseconds ecriture;
};

inline constexpr DelaisReseau DELAIS_RESEAU { std::chrono::seconds(3), std::chrono::seconds(10) };

// Opens a TCP connection to a numeric address (IPv4 or IPv6) and writes every byte, then closes it.
Resultat<Rien> envoyer_reseau(
    std::string const& adresse, std::uint16_t port, std::string_view octets, DelaisReseau delais);

// A printer installed in the system, by its name: the Windows spooler in RAW mode, CUPS on Linux
// (its queue must be raw, or the printer's driver would read the bytes as text).
Resultat<Rien> envoyer_file_systeme(std::string const& nom, std::string_view octets);

// The names of the printers installed in the system, in the system's order.
Resultat<std::vector<std::string>> lister_imprimantes_systeme();

// A printer's device file (Linux: /dev/usb/lp0), written as a file.
Resultat<Rien> envoyer_peripherique(std::string const& chemin, std::string_view octets);

} // namespace kalumo::plateforme
