// Fuzz target of the request reader (libFuzzer). The input is read in pieces whose sizes come from
// its first bytes, so the fuzzer explores both the bytes and how they arrive.

#include "collaboration/http/requete.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace kalumo::http;

namespace {
// The largest body lire_requete is allowed to accept here; the checks further down hold every
// accepted body to it.
constexpr std::size_t CORPS_MAX = 64 * 1024;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* donnees, std::size_t taille)
{
    if (taille < 1)
        return 0;
    // The first byte only seeds the piece sizes, and the rest is the request text, so the same
    // bytes can arrive cut in many ways.
    std::size_t graine = donnees[0];
    std::string octets(reinterpret_cast<char const*>(donnees + 1), taille - 1);

    std::size_t position = 0;
    std::size_t appel = 0;
    SourceOctets source = [&](char* tampon, std::size_t max, Phase) -> std::optional<std::size_t> {
        // Once every byte has been handed out, each further call returns 0.
        if (position >= octets.size())
            return 0;
        // Sizes run from 1 to 700 and change with each call; with seed 3, the first call gives 1 +
        // 93 % 700 = 94, and the second gives 1 + 110 % 700 = 111.
        std::size_t morceau = 1 + (graine * 31 + appel++ * 17) % 700;
        // A piece never exceeds the room the reader offers or the bytes still left.
        morceau = std::min({ morceau, max, octets.size() - position });
        std::copy_n(octets.data() + position, morceau, tampon);
        position += morceau;
        return morceau;
    };
    auto lecture = lire_requete(source, CORPS_MAX);
    // The same bytes are judged again as one whole text, which gives the reference the piecewise
    // read must agree with.
    auto entiere = analyser_entete(octets);
    // The pieces do not change how the head is judged.
    switch (entiere.etat) {
    case EtatAnalyse::complet:
        if (lecture.etat == EtatLecture::malformee || lecture.etat == EtatLecture::entete_trop_grande)
            std::abort();
        break;
    case EtatAnalyse::invalide:
        if (lecture.etat != EtatLecture::malformee)
            std::abort();
        break;
    case EtatAnalyse::trop_grand:
        if (lecture.etat != EtatLecture::entete_trop_grande)
            std::abort();
        break;
    case EtatAnalyse::incomplet:
        // A head that is still incomplete after all the bytes can only mean the source ran dry.
        if (lecture.etat != EtatLecture::fermee)
            std::abort();
        break;
    }
    if (lecture.etat == EtatLecture::requete) {
        auto const& requete = lecture.requete;
        // What the routes rely on.
        if (requete.methode.empty())
            std::abort();
        if (utf8_remplace(requete.chemin) != requete.chemin)
            std::abort();
        if (requete.longueur > CORPS_MAX || requete.corps.size() != requete.longueur)
            std::abort();
        for (char c : requete.methode)
            if (c >= 'a' && c <= 'z')
                std::abort();
        // Every field the routes read must match what the whole-text analysis found.
        if (entiere.requete.chemin != requete.chemin || entiere.requete.jeton != requete.jeton
            || entiere.requete.longueur != requete.longueur || entiere.requete.entetes != requete.entetes)
            std::abort();
        // The body must be exactly the bytes that follow the head in the input.
        if (requete.corps != octets.substr(entiere.taille_entete, requete.longueur))
            std::abort();
    }
    (void)decoder_pourcent(octets);
    (void)lire_longueur(octets);
    (void)lire_jeton(octets);
    return 0;
}
