#include "commandes/fichiers_liens.hpp"

#include "commandes/base64.hpp"
#include "commandes/noms.hpp"
#include "plateforme/fichiers.hpp"

#include <atomic>
#include <chrono>
#include <optional>
#include <random>

namespace kalumo::commandes {

namespace {

    // A name part that no other save running now uses, in this process or another.
    std::string jeton_temporaire()
    {
        static std::atomic<unsigned> compteur { 0 };
        static unsigned const graine = std::random_device {}();
        return std::to_string(graine) + "-" + std::to_string(compteur.fetch_add(1));
    }

} // namespace

Resultat<std::string> enregistrer_fichier_local(
    DemandeEnregistrement const& demande, std::filesystem::path const& dossier_base, Ouvreur const& ouvreur)
{
    auto const dossier = nettoyer_nom(demande.dossier_app, DOSSIER_PAR_DEFAUT);
    auto const fichier = nettoyer_nom(demande.nom_fichier, FICHIER_PAR_DEFAUT);
    // Decoding comes first: a bad content leaves no folder and no file behind.
    auto octets = decoder_base64(demande.contenu_base64);
    if (!octets)
        return echec(octets.erreur());

    auto const dossier_cible = dossier_base / dossier;
    if (auto cree = plateforme::creer_dossier(dossier_cible); !cree)
        return echec("Création dossier impossible : " + cree.erreur());
    // The content is written whole under a hidden name of its own, then given the first free name.
    auto const temporaire = dossier_cible / ("." + fichier + "." + jeton_temporaire() + ".nouveau");
    if (auto ecrit = plateforme::ecrire_fichier_atomique(temporaire, octets.valeur()); !ecrit)
        return echec("Écriture fichier impossible : " + ecrit.erreur());
    // The first free name among the numbered names of `nom`; nothing when all are taken.
    auto premier_libre = [&](std::string const& nom) -> Resultat<std::optional<std::filesystem::path>> {
        for (int rang = 1; rang <= RANGS_MAX; ++rang) {
            auto const candidat = dossier_cible / chemin_depuis_utf8(nom_numerote(nom, rang));
            auto pris = plateforme::renommer_sans_remplacer(temporaire, candidat);
            if (!pris)
                return echec(pris.erreur());
            if (pris.valeur())
                return std::optional { candidat };
        }
        return std::optional<std::filesystem::path> {};
    };
    // Past the last numbered name the save's instant makes the name: no file is ever replaced.
    auto cible = premier_libre(fichier);
    if (cible && !cible.valeur())
        cible = premier_libre(nom_horodate(fichier, std::chrono::system_clock::now()));
    if (!cible || !cible.valeur()) {
        std::error_code ignore;
        std::filesystem::remove(temporaire, ignore);
        return echec("Écriture fichier impossible : "
            + (cible ? "aucun nom libre pour « " + fichier + " »." : cible.erreur()));
    }

    auto chemin = texte_chemin(*cible.valeur());
    if (demande.ouvrir_apres) {
        // The file is saved whatever happens next: a failure to open it is not the save's failure.
        (void)ouvreur(chemin);
    }
    return chemin;
}

Resultat<Rien> ouvrir_url_externe(std::string const& url, Ouvreur const& ouvreur)
{
    if (url.size() < PREFIXE_WHATSAPP.size() || !url.starts_with(PREFIXE_WHATSAPP))
        return echec(std::string(REFUS_URL));
    if (auto ouvert = ouvreur(url); !ouvert)
        return echec("Ouverture externe impossible : " + ouvert.erreur());
    return Rien {};
}

} // namespace kalumo::commandes
