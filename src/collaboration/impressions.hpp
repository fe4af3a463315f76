#pragma once

// The receipts phones ask the main device to print. A phone names a payment (its order's key and the
// payment's id) under a request id of its own; the server keeps the request in memory, hands it to
// the main device at each exchange until the main device tells how it went, and answers the phone's
// questions about it. A phone never sends bytes nor text to print: the main device builds the receipt
// from its own records and prints it on its own receipt printer.
//
//   POST /api/wifi/impression {"demande_id","commande","paiement"}   → 202 {"etat":"attente",…}
//   GET  /api/wifi/impression?demande=<id>                          → {"etat":"imprime","imprimante":…}
//   echanger_impressions(etat, resultats)   // the main device: results in, requests waiting out
//
// Requests live as long as the server runs: a restart forgets them, and the phone is told so.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>

namespace kalumo::collaboration {

// The body is three ids; requests not yet answered are few at any time in a restaurant; a phone asks
// for a receipt a few times a minute at most.
inline constexpr std::size_t CORPS_MAX_IMPRESSION = 1024;
inline constexpr std::size_t IMPRESSIONS_EN_ATTENTE_MAX = 32;
inline constexpr std::size_t IMPRESSIONS_RETENUES_MAX = 200;
inline constexpr std::size_t IMPRESSIONS_PAR_MINUTE = 6;
inline constexpr std::int64_t FENETRE_IMPRESSIONS_MS = 60'000;
// A request the main device has not answered within this delay fails: a receipt printed minutes after
// it was asked for would surprise everyone.
inline constexpr std::int64_t DELAI_IMPRESSION_MS = 120'000;
// What the main device may say about a request (printer's name, error).
inline constexpr std::size_t TEXTE_IMPRESSION_MAX = 512;

inline constexpr char const* MESSAGE_TROP_D_IMPRESSIONS
    = "Trop de demandes d'impression depuis ce téléphone : attendez une minute avant de réessayer.";
inline constexpr char const* MESSAGE_FILE_IMPRESSIONS_PLEINE
    = "Trop de reçus attendent déjà l'appareil maître : réessayez dans un instant.";
inline constexpr char const* MESSAGE_IMPRESSION_NON_PRISE
    = "Reçu non imprimé : l'appareil maître ne l'a pas pris en charge à temps (KALUMO y est-il ouvert ?).";
inline constexpr char const* MESSAGE_IMPRESSION_INCONNUE
    = "Demande d'impression inconnue : l'appareil maître a peut-être redémarré. Redemandez l'impression.";

enum class EtatImpression { attente, imprime, echec };

struct DemandeImpression {
    std::string id;
    std::string commande;
    std::string paiement;
    std::string compte_id; // who asked: only that account reads the request back
    std::string utilisateur;
    std::int64_t le_ms = 0;
    EtatImpression etat = EtatImpression::attente;
    std::string imprimante;
    std::string erreur;
};

struct FileImpressions {
    std::deque<DemandeImpression> demandes; // oldest first
    // The instants of the requests each session made within the last minute.
    std::unordered_map<std::string, std::deque<std::int64_t>> recentes;
};

// Only letters, digits and . _ : - (UUIDs, bill numbers), 1 to TAILLE_ID_MAX bytes.
bool est_id_impression(std::string const& id);

} // namespace kalumo::collaboration
