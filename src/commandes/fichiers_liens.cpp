#include "commandes/fichiers_liens.hpp"

#include "commandes/base64.hpp"
#include "commandes/noms.hpp"
#include "plateforme/fichiers.hpp"

namespace kalumo::commandes {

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
    auto const cible = dossier_cible / fichier;
    if (auto ecrit = plateforme::ecrire_fichier_atomique(cible, octets.valeur()); !ecrit)
        return echec("Écriture fichier impossible : " + ecrit.erreur());

    auto chemin = texte_chemin(cible);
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
