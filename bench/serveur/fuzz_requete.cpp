// Fuzz target of the request reader (libFuzzer). The input is read in pieces whose sizes come from
// its first bytes, so the fuzzer explores both the bytes and how they arrive.

#include "collaboration/http/requete.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace kalumo::http;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* donnees, std::size_t taille)
{
    if (taille < 1)
        return 0;
    std::size_t graine = donnees[0];
    std::string octets(reinterpret_cast<char const*>(donnees + 1), taille - 1);

    std::size_t position = 0;
    std::size_t appel = 0;
    SourceOctets source = [&](char* tampon, std::size_t max, Phase) -> std::optional<std::size_t> {
        if (position >= octets.size())
            return 0;
        std::size_t morceau = 1 + (graine * 31 + appel++ * 17) % 700;
        morceau = std::min({ morceau, max, octets.size() - position });
        std::copy_n(octets.data() + position, morceau, tampon);
        position += morceau;
        return morceau;
    };
    auto requete = lire_requete(source);
    auto entiere = analyser_entete(octets);
    if (requete) {
        // What the routes rely on.
        if (requete->methode.empty())
            std::abort();
        if (utf8_remplace(requete->chemin) != requete->chemin)
            std::abort();
        if (requete->longueur > TAILLE_MAX_CORPS || requete->corps.size() > requete->longueur)
            std::abort();
        for (char c : requete->methode)
            if (c >= 'a' && c <= 'z')
                std::abort();
        // The pieces do not change the head that is read.
        if (entiere.etat != EtatAnalyse::complet || entiere.requete.chemin != requete->chemin
            || entiere.requete.jeton != requete->jeton || entiere.requete.longueur != requete->longueur)
            std::abort();
    } else if (entiere.etat == EtatAnalyse::complet) {
        std::abort();
    }
    (void)decoder_pourcent(octets);
    (void)lire_longueur(octets);
    (void)lire_jeton(octets);
    return 0;
}
