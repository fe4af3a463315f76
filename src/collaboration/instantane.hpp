#pragma once

// Fast reading of a snapshot pushed by the main device (tens of thousands of records): the text is
// validated and parsed with simdjson, each record is written once as compact JSON with its keys in
// byte order, and kept as text with its `id`. The small parts (profile, accounts, invitations,
// deletion traces) become nlohmann::json values.
//
//   auto lu = lire_instantane(texte);        // Resultat<InstantaneLu>; the error is simdjson's text

#include "commun/resultat.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalumo::collaboration {

// One record of a module store: its `id` (empty when it has no text id) and its compact JSON text.
struct Ligne {
    std::string id;
    std::string texte;
};
using Lignes = std::vector<Ligne>;
using Tables = std::map<std::string, Lignes>;

// Each field is set only when the snapshot has that key with the expected type.
struct InstantaneLu {
    bool est_objet = false;
    std::optional<std::string> app_nom;
    std::optional<std::string> app_version;
    std::optional<std::string> identifiant_paquet;
    std::optional<nlohmann::json> structure; // an object
    std::optional<nlohmann::json> comptes; // a list
    std::optional<nlohmann::json> invitations; // a list
    std::optional<nlohmann::json> tombstones; // a list
    std::optional<Tables> tables; // stores whose value is a list; the others are left out
    std::optional<std::uint64_t> publication; // the main device's number for this publish
};

// The changes of one store since the previous publish: records written (whole) and ids deleted.
struct ChangementsTable {
    Lignes maj;
    std::vector<std::string> suppr;
};

// A publish of changes: {"apres", "publication", "changements": {store: {"maj", "suppr"}}} with, when
// they changed, "structure", "comptes", "invitations" and "tombstones" (read into `parties`).
struct ChangementsLus {
    std::uint64_t apres = 0;
    std::uint64_t publication = 0;
    std::map<std::string, ChangementsTable> tables;
    InstantaneLu parties;
};

// The text, or the gzip stream of the text: the main device compresses a full snapshot before handing
// it over (tens of megabytes of JSON for a big restaurant, a tenth of that compressed).
Resultat<InstantaneLu> lire_instantane(std::string_view texte);

// The text of a compressed snapshot, bounded as a command body bounds the plain one: beyond
// INSTANTANE_MAX bytes, or anything but one whole gzip stream, it is refused.
inline constexpr std::size_t INSTANTANE_MAX = 256 * 1024 * 1024;
Resultat<std::string> degzipper_instantane(std::string_view octets, std::size_t taille_max = INSTANTANE_MAX);
// Only the five module stores and the read-only ones (TABLES_LECTURE_SEULE) are taken; every record
// needs a text `id`. Anything else fails with a French message and nothing read.
Resultat<ChangementsLus> lire_changements(std::string_view texte);
// The record as a stored line (its text written by nlohmann, keys in byte order).
Ligne ligne_de(nlohmann::json const& record);

} // namespace kalumo::collaboration
