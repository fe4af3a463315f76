#include "commandes/fichiers_liens.hpp"

#include "commandes/base64.hpp"
#include "commandes/noms.hpp"
#include "plateforme/fichiers.hpp"

#include <atomic>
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
    std::optional<std::filesystem::path> cible;
    for (int rang = 1; rang <= RANGS_MAX && !cible; ++rang) {
        auto const candidat = dossier_cible / chemin_depuis_utf8(nom_numerote(fichier, rang));
        auto pris = plateforme::renommer_sans_remplacer(temporaire, candidat);
        if (!pris) {
            std::error_code ignore;
            std::filesystem::remove(temporaire, ignore);
            return echec("Écriture fichier impossible : " + pris.erreur());
        }
        if (pris.valeur())
            cible = candidat;
    }
    if (!cible) {
        std::error_code ignore;
        std::filesystem::remove(temporaire, ignore);
        return echec("Écriture fichier impossible : tous les noms de « " + fichier + " » à « "
            + nom_numerote(fichier, RANGS_MAX) + " » sont déjà pris.");
    }

    auto chemin = texte_chemin(*cible);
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
