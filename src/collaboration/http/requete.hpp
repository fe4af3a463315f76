#pragma once

// Reading one HTTP/1.1 request. Everything here is pure: the parser works on bytes in memory, and
// `lire_entete` / `lire_corps` pull bytes from any source (a socket, a test's chunks, the fuzzer's input).
//
//   auto analyse = kalumo::http::analyser_entete(tampon);   // incomplet / complet / invalide / trop_grand
//   auto lue = kalumo::http::lire_entete(source);           // the head, and the body bytes that came with it
//   auto fin = kalumo::http::lire_corps(source, lue.requete, 8192);   // the rest of the body, within a limit
//
// The method is upper-cased, the path percent-decoded ("+" is a space, invalid UTF-8 becomes U+FFFD),
// the query kept as sent. Every header is kept; "Authorization: Bearer" and "Content-Length" are also
// read into their own fields.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kalumo::http {

// Bytes are read in chunks of this size.
inline constexpr std::size_t TAILLE_MORCEAU = 4096;
// A request head, its closing CR LF CR LF included, fits in this many bytes.
inline constexpr std::size_t TAILLE_MAX_ENTETE = 65535;

struct Requete {
    std::string methode;
    std::string chemin;
    std::string requete;
    std::string jeton;
    std::size_t longueur = 0; // the announced Content-Length
    std::string corps;
    std::vector<std::pair<std::string, std::string>> entetes; // as sent, white space trimmed
    std::string adresse_client; // the peer's address, set by the server

    // The value of the first header of that name (compared without case), or nothing.
    std::optional<std::string_view> entete(std::string_view nom) const;
};

// invalide: malformed (answered 400); trop_grand: the head passes TAILLE_MAX_ENTETE (answered 431).
enum class EtatAnalyse { incomplet, complet, invalide, trop_grand };

struct AnalyseEntete {
    EtatAnalyse etat = EtatAnalyse::incomplet;
    Requete requete; // filled when complet (without the body)
    std::size_t taille_entete = 0; // bytes of the head, CR LF CR LF included
};

// Looks for a complete head at the start of `tampon`. A Content-Length that is not a number makes
// the head invalid.
AnalyseEntete analyser_entete(std::string_view tampon);

// "%41" → "A", "+" → " ", an invalid "%" sequence stays as it is; invalid UTF-8 becomes U+FFFD.
std::string decoder_pourcent(std::string_view texte);
// Replaces every invalid UTF-8 sequence by U+FFFD.
std::string utf8_remplace(std::string_view octets);
// Decimal digits with an optional leading "+" and surrounding blanks: the value (the largest size when
// it overflows, which no limit accepts); std::nullopt for anything else.
std::optional<std::size_t> lire_longueur(std::string_view valeur);
// The token of an "Authorization" value ("Bearer abc" → "abc"), or empty.
std::string lire_jeton(std::string_view valeur);

enum class Phase { entete, corps };
// Reads at most `max` bytes into `tampon`: the count (0 when the peer closed), or std::nullopt on an
// error or a timeout. The phase lets a socket source apply the head's deadline or the body's.
using SourceOctets = std::function<std::optional<std::size_t>(char* tampon, std::size_t max, Phase phase)>;

// How reading ended. fermee: the peer closed, stalled or cut its body short (closed without an
// answer); malformee → 400; entete_trop_grande → 431; corps_trop_grand → 413.
enum class EtatLecture { requete, fermee, malformee, entete_trop_grande, corps_trop_grand };

struct Lecture {
    EtatLecture etat = EtatLecture::fermee;
    Requete requete;
    // Bytes came with the head beyond the request's end (a second request, or more than its length).
    bool au_dela = false;
};

// Reads the head; `requete.corps` holds the body bytes that came with it (at most its length).
Lecture lire_entete(SourceOctets const& source);
// Reads the rest of the body announced by the head: corps_trop_grand (nothing read) when it is longer
// than `corps_max`, fermee when the source stops before its end.
EtatLecture lire_corps(SourceOctets const& source, Requete& requete, std::size_t corps_max);
// Both in a row.
Lecture lire_requete(SourceOctets const& source, std::size_t corps_max);

} // namespace kalumo::http
