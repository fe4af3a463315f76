/*
 * Turns untrusted names and environment values into file names and folders. One UTF-8 decoder,
 * `longueur_sequence`, serves `nettoyer_nom`, `utf8_valide` and `texte_utf8`, so all three agree
 * on what is a valid sequence. Paths cross to and from text through `std::u8string`, with invalid
 * bytes replaced by U+FFFD. `avant_extension` is shared by the numbered and timestamped name
 * variants. `dossier_de_base` picks the save folder from environment values gathered elsewhere.
 */
#include "commandes/noms.hpp"

#include <cstdio>
#include <cstdlib>

namespace kalumo::commandes {

namespace {

    bool caractere_permis(unsigned char c)
    {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' '
            || c == '_' || c == '-' || c == '.';
    }

    // A continuation byte has the form 10xxxxxx.
    bool est_suite_utf8(unsigned char c) { return (c & 0xC0u) == 0x80u; }

    // Length of the valid UTF-8 sequence at the start of `texte`, 0 when it is not one.
    size_t longueur_sequence(std::string_view texte)
    {
        // Callers pass a non-empty view, since `o(0)` reads the first byte unchecked.
        auto const o = [&](size_t i) { return static_cast<unsigned char>(texte[i]); };
        unsigned char const c = o(0);
        if (c < 0x80)
            return 1;
        size_t longueur = 0;
        unsigned minimum = 0;
        unsigned point = 0;
        // The lead byte sets the length and the smallest code point that length may carry. For
        // "é", C3 A9: C3 gives a length of 2 and a starting value of 0x03, then (0x03 << 6) | 0x29
        // = 0xE9 ≥ 0x80, so the result is 2.
        if ((c & 0xE0u) == 0xC0u) {
            longueur = 2, minimum = 0x80, point = c & 0x1Fu;
        } else if ((c & 0xF0u) == 0xE0u) {
            longueur = 3, minimum = 0x800, point = c & 0x0Fu;
        } else if ((c & 0xF8u) == 0xF0u) {
            longueur = 4, minimum = 0x10000, point = c & 0x07u;
        } else {
            return 0;
        }
        // A sequence cut off by the end of the text is invalid rather than read past the end.
        if (texte.size() < longueur)
            return 0;
        for (size_t i = 1; i < longueur; ++i) {
            if (!est_suite_utf8(o(i)))
                return 0;
            point = (point << 6) | (o(i) & 0x3Fu);
        }
        // Rejects overlong forms (C0 80 decodes to 0, below 0x80), values above U+10FFFF, and
        // UTF-16 surrogates.
        if (point < minimum || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            return 0;
        return longueur;
    }

    // Windows opens the device, not a file, for these names, whatever the extension.
    bool nom_reserve_windows(std::string_view nom)
    {
        // Only the part before the first dot counts, with trailing spaces dropped: "con.txt" and
        // "COM1 .log" give "CON" and "COM1".
        auto base = nom.substr(0, nom.find('.'));
        while (!base.empty() && base.back() == ' ')
            base.remove_suffix(1);
        std::string majuscules(base);
        for (auto& c : majuscules)
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        if (majuscules == "CON" || majuscules == "PRN" || majuscules == "AUX" || majuscules == "NUL")
            return true;
        return majuscules.size() == 4 && (majuscules.starts_with("COM") || majuscules.starts_with("LPT"))
            && majuscules[3] >= '0' && majuscules[3] <= '9';
    }

    // The name with a text put before its extension; a leading dot does not start an extension.
    std::string avant_extension(std::string_view nom, std::string_view ajout)
    {
        auto point = nom.rfind('.');
        // With no dot, or a dot only at index 0, the addition goes at the end. "archive.tar.gz"
        // gets it before ".gz".
        if (point == std::string_view::npos || point == 0)
            point = nom.size();
        std::string resultat(nom.substr(0, point));
        resultat += ajout;
        resultat += nom.substr(point);
        return resultat;
    }

} // namespace

std::string nettoyer_nom(std::string_view nom, std::string_view defaut)
{
    std::string resultat;
    resultat.reserve(nom.size());
    for (size_t i = 0; i < nom.size();) {
        auto const c = static_cast<unsigned char>(nom[i]);
        if (caractere_permis(c)) {
            resultat.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        // One "_" per character, however many bytes encode it.
        size_t const longueur = longueur_sequence(nom.substr(i));
        resultat.push_back('_');
        i += longueur == 0 ? 1 : longueur;
    }
    auto const debut = resultat.find_first_not_of(' ');
    if (debut == std::string::npos)
        resultat.clear();
    else
        resultat = resultat.substr(debut, resultat.find_last_not_of(' ') - debut + 1);
    auto const premier = resultat.find_first_not_of('.');
    if (premier == std::string::npos)
        resultat.clear();
    else
        resultat = resultat.substr(premier, resultat.find_last_not_of('.') - premier + 1);
    // Trimming spaces and then dots can expose the other kind, so the end is stripped until
    // neither is left: "a. ." becomes "a. " after the dot trim, then "a".
    while (!resultat.empty() && (resultat.back() == ' ' || resultat.back() == '.'))
        resultat.pop_back();
    if (resultat.empty() || resultat.find("..") != std::string::npos)
        return std::string(defaut);
    // The check runs on the trimmed name, so "con.txt" becomes "_con.txt".
    if (nom_reserve_windows(resultat))
        resultat.insert(0, "_");
    return resultat;
}

std::filesystem::path dossier_de_base(EnvironnementDossiers const& env)
{
    // USERPROFILE is used only when it is valid UTF-8; LOCALAPPDATA is converted as is, with
    // invalid bytes replaced.
    if (env.userprofile && !env.userprofile->empty() && utf8_valide(*env.userprofile))
        return chemin_depuis_utf8(*env.userprofile) / "Documents";
    if (env.localappdata && !env.localappdata->empty())
        return chemin_depuis_utf8(*env.localappdata);
    if (env.documents && !env.documents->empty())
        return *env.documents;
    return env.temporaire;
}

bool utf8_valide(std::string_view texte)
{
    for (size_t i = 0; i < texte.size();) {
        size_t const longueur = longueur_sequence(texte.substr(i));
        if (longueur == 0)
            return false;
        i += longueur;
    }
    return true;
}

std::string texte_utf8(std::string_view octets)
{
    std::string resultat;
    resultat.reserve(octets.size());
    for (size_t i = 0; i < octets.size();) {
        size_t const longueur = longueur_sequence(octets.substr(i));
        if (longueur == 0) {
            // One U+FFFD (bytes EF BF BD) per bad byte. Advancing by a single byte lets decoding
            // resume at the next possible lead byte.
            resultat += "\xEF\xBF\xBD";
            ++i;
        } else {
            resultat.append(octets.substr(i, longueur));
            i += longueur;
        }
    }
    return resultat;
}

std::filesystem::path chemin_depuis_utf8(std::string_view texte)
{
    auto const propre = texte_utf8(texte);
    // Building the path from `std::u8string` makes it read the bytes as UTF-8, not in a narrow
    // code page.
    return std::filesystem::path(std::u8string(propre.begin(), propre.end()));
}

std::string texte_chemin(std::filesystem::path const& chemin)
{
    auto const u8 = chemin.u8string();
    return texte_utf8(std::string(u8.begin(), u8.end()));
}

std::string nom_numerote(std::string_view nom, int rang)
{
    // Rang 0 and negative values also return the name unchanged.
    if (rang <= 1)
        return std::string(nom);
    return avant_extension(nom, " (" + std::to_string(rang) + ")");
}

std::string nom_horodate(std::string_view nom, std::chrono::system_clock::time_point instant)
{
    using namespace std::chrono;
    // `system_clock` counts from the UTC epoch, so flooring to days gives UTC midnight, and the
    // remainder is the time of day to the millisecond.
    auto const jour = floor<days>(instant);
    year_month_day const date { jour };
    hh_mm_ss const heure { floor<milliseconds>(instant - jour) };
    // The suffix " (YYYYMMDD-hhmmss-mmm)" is 22 characters plus the terminator, well within 32 for
    // four-digit years.
    char texte[32];
    std::snprintf(texte, sizeof texte, " (%04d%02u%02u-%02d%02d%02d-%03d)", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
        static_cast<int>(heure.hours().count()), static_cast<int>(heure.minutes().count()),
        static_cast<int>(heure.seconds().count()), static_cast<int>(heure.subseconds().count()));
    return avant_extension(nom, texte);
}

std::optional<std::filesystem::path> dossier_variable(char const* nom)
{
#ifdef _WIN32
    std::wstring const nom_large(nom, nom + std::char_traits<char>::length(nom)); // ASCII names
    wchar_t const* valeur = ::_wgetenv(nom_large.c_str());
#else
    char const* valeur = std::getenv(nom);
#endif
    if (!valeur || !*valeur)
        return std::nullopt;
    return std::filesystem::path(valeur);
}

} // namespace kalumo::commandes
