#pragma once

// Reading one HTTP/1.1 request. Everything here is pure: the parser works on bytes in memory, and
// `lire_requete` pulls bytes from any source (a socket, a test's chunks, the fuzzer's input).
//
//   auto analyse = kalumo::http::analyser_entete(tampon);   // incomplet / complet / invalide
//   auto requete = kalumo::http::lire_requete(source);      // std::nullopt: close without answering
//
// The method is upper-cased, the path percent-decoded ("+" is a space, invalid UTF-8 becomes U+FFFD),
// the query kept as sent; only "Authorization: Bearer" and "Content-Length" are read among the headers.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kalumo::http {

// Bytes are read in chunks of this size.
inline constexpr std::size_t TAILLE_MORCEAU = 4096;
// A request head, its closing CR LF CR LF included, fits in this many bytes.
inline constexpr std::size_t TAILLE_MAX_ENTETE = 65535;
// An announced body length above this is capped to it.
inline constexpr std::size_t TAILLE_MAX_CORPS = 4 * 1024 * 1024;

struct Requete {
    std::string methode;
    std::string chemin;
    std::string requete;
    std::string jeton;
    std::size_t longueur = 0;
    std::string corps;
};

enum class EtatAnalyse { incomplet, complet, invalide };

struct AnalyseEntete {
    EtatAnalyse etat = EtatAnalyse::incomplet;
    Requete requete; // filled when complet (without the body)
    std::size_t taille_entete = 0; // bytes of the head, CR LF CR LF included
};

// Looks for a complete head at the start of `tampon`.
AnalyseEntete analyser_entete(std::string_view tampon);

// "%41" → "A", "+" → " ", an invalid "%" sequence stays as it is; invalid UTF-8 becomes U+FFFD.
std::string decoder_pourcent(std::string_view texte);
// Replaces every invalid UTF-8 sequence by U+FFFD.
std::string utf8_remplace(std::string_view octets);
// Decimal digits with an optional leading "+"; anything else or an overflow gives 0; capped.
std::size_t lire_longueur(std::string_view valeur);
// The token of an "Authorization" value ("Bearer abc" → "abc"), or empty.
std::string lire_jeton(std::string_view valeur);

enum class Phase { entete, corps };
// Reads at most `max` bytes into `tampon`: the count (0 when the peer closed), or std::nullopt on an
// error or a timeout. The phase lets a socket source apply the head's deadline or the body's.
using SourceOctets = std::function<std::optional<std::size_t>(char* tampon, std::size_t max, Phase phase)>;

// Reads the head, then the body up to its announced length or until the source stops.
// std::nullopt when the connection must be closed without an answer.
std::optional<Requete> lire_requete(SourceOctets const& source);

} // namespace kalumo::http
