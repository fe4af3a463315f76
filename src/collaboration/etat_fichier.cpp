// The state file "wifi_state.json": sessions, applied operations and the changes not yet pulled,
// written atomically and reloaded at start.

#include "collaboration/etat_serveur.hpp"

#include "collaboration/http/reponse.hpp"
#include "commandes/noms.hpp"
#include "plateforme/fichiers.hpp"

#include <fstream>
#include <sstream>

namespace kalumo::collaboration {

namespace fs = std::filesystem;

std::optional<fs::path> chemin_fichier_etat(EtatServeurWifi const& etat)
{
    fs::path base;
    if (etat.dossier_donnees) {
        base = *etat.dossier_donnees;
    } else if (auto local = commandes::dossier_variable("LOCALAPPDATA")) {
        base = *local;
    } else if (auto xdg = commandes::dossier_variable("XDG_DATA_HOME"); xdg && xdg->native().starts_with('/')) {
        base = *xdg;
    } else if (auto maison = commandes::dossier_variable("HOME")) {
        base = *maison / ".local" / "share";
    } else {
        return std::nullopt;
    }
    return base / "KALUMO" / commandes::nettoyer_nom(etat.identifiant_paquet, "com.kalumo.app") / NOM_FICHIER_ETAT;
}

std::string contenu_fichier_etat(EtatServeurWifi const& etat)
{
    // Keys in byte order; the pending changes are already written out, once each.
    std::string contenu = "{\"applied_op_uuids\":";
    contenu += http::json_compact(etat.applied_op_uuids);
    if (etat.comptes_maj) {
        contenu += ",\"comptes_maj\":";
        contenu += http::json_compact(etat.comptes);
    }
    if (etat.invitations_maj) {
        contenu += ",\"invitations_maj\":";
        contenu += http::json_compact(etat.invitations);
    }
    contenu.reserve(contenu.size() + etat.mutations_texte.size() + 256);
    contenu += ",\"mutations\":[";
    contenu += etat.mutations_texte;
    contenu += "],\"revision\":";
    contenu += std::to_string(etat.revision);
    contenu += ",\"sessions\":";
    contenu += http::json_compact(etat.sessions);
    contenu += '}';
    return contenu;
}

Resultat<Rien> ecrire_fichier_etat(fs::path const& chemin, std::string_view contenu)
{
    if (auto dossier = plateforme::creer_dossier(chemin.parent_path()); !dossier)
        return dossier;
    // It holds session tokens and, until they are pulled, salts and PIN hashes: for its owner only.
    return plateforme::ecrire_fichier_atomique(chemin, contenu, { .proprietaire_seul = true });
}

void enregistrer_etat_fichier(EtatServeurWifi const& etat)
{
    if (auto chemin = chemin_fichier_etat(etat))
        (void)ecrire_fichier_etat(*chemin, contenu_fichier_etat(etat));
}

void demander_ecriture(EtatServeurWifi& etat)
{
    ++etat.ecritures_demandees;
    if (!etat.ecritures_differees)
        enregistrer_etat_fichier(etat);
}

void recharger(EtatServeurWifi& etat)
{
    auto chemin = chemin_fichier_etat(etat);
    if (!chemin)
        return;
    std::ifstream entree(*chemin, std::ios::binary);
    if (!entree)
        return;
    std::stringstream tampon;
    tampon << entree.rdbuf();
    auto contenu = json::parse(tampon.str(), nullptr, false);
    if (!contenu.is_object())
        return;
    auto maintenant = etat.horloge();
    if (auto it = contenu.find("sessions"); it != contenu.end() && it->is_array()) {
        json sessions = json::array();
        for (auto const& session : *it)
            if (session.is_object() && !vrai(session, "revoquee")
                && static_cast<std::int64_t>(entier_positif(session, "expire_le_ms").value_or(0)) > maintenant)
                sessions.push_back(session);
        etat.sessions = std::move(sessions);
    }
    if (auto it = contenu.find("applied_op_uuids"); it != contenu.end() && it->is_array()) {
        etat.applied_op_uuids.clear();
        etat.applied_compte.clear();
        for (auto const& op : *it)
            if (op.is_string())
                noter_operation(etat, op.get<std::string>());
    }
    // Phones may hold a revision of the previous run: this run's data gets a later one.
    bool nouvelle_revision = false;
    if (auto revision = entier_positif(contenu, "revision"); revision && *revision >= etat.revision) {
        etat.revision = *revision;
        nouvelle_revision = true;
    }
    if (auto it = contenu.find("mutations"); it != contenu.end() && it->is_array()) {
        // Changes accepted before the previous process ended: handed to the next pull, and visible
        // again in the records. Those still in memory (a restart within this run) are not doubled.
        bool ajoute = false;
        for (auto const& mutation : *it) {
            if (!mutation.is_object() || texte(mutation, "op_uuid").empty())
                continue;
            auto op = texte(mutation, "op_uuid");
            bool deja = false;
            for (auto const& presente : etat.mutations)
                if (texte(presente, "op_uuid") == op) {
                    deja = true;
                    break;
                }
            if (deja)
                continue;
            reappliquer_mutation(etat.tables, mutation);
            ajouter_mutation(etat, mutation);
            ajoute = true;
        }
        nouvelle_revision = nouvelle_revision || ajoute;
    }
    if (auto it = contenu.find("comptes_maj"); it != contenu.end() && it->is_array() && !etat.comptes_maj) {
        // Saved before the restart: the accounts the main device has revoked since stay revoked.
        json comptes = *it;
        appliquer_revocations(comptes, etat.comptes);
        etat.comptes = std::move(comptes);
        etat.comptes_maj = true;
    }
    revoquer_sessions_orphelines(etat);
    if (auto it = contenu.find("invitations_maj"); it != contenu.end() && it->is_array() && !etat.invitations_maj) {
        etat.invitations = *it;
        etat.invitations_maj = true;
    }
    if (nouvelle_revision) {
        ++etat.revision;
        invalider_caches(etat);
        if (etat.suivi.connu_depuis)
            oublier_changements(etat);
    }
}

} // namespace kalumo::collaboration
