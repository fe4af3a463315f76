#include "collaboration/etat_serveur.hpp"

#include "collaboration/http/reponse.hpp"
#include "commandes/noms.hpp"
#include "plateforme/fichiers.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <unordered_set>

namespace kalumo::collaboration {

namespace fs = std::filesystem;

std::int64_t maintenant_ms_systeme()
{
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch())
                  .count();
    return ms < 0 ? 0 : ms;
}

std::string instant_iso(std::int64_t ms)
{
    using namespace std::chrono;
    sys_days jours = floor<days>(sys_time<milliseconds>(milliseconds(ms)));
    year_month_day date(jours);
    auto reste = ms - duration_cast<milliseconds>(jours.time_since_epoch()).count();
    char texte[64];
    std::snprintf(texte, sizeof texte, "%04d-%02u-%02uT%02lld:%02lld:%02lld.%03lldZ", int(date.year()),
        unsigned(date.month()), unsigned(date.day()), static_cast<long long>(reste / 3'600'000),
        static_cast<long long>(reste / 60'000 % 60), static_cast<long long>(reste / 1000 % 60),
        static_cast<long long>(reste % 1000));
    return texte;
}

bool est_table_module(std::string const& table)
{
    for (auto const* nom : TABLES_MODULES)
        if (table == nom)
            return true;
    return false;
}

std::string texte(json const& objet, char const* cle)
{
    if (!objet.is_object())
        return {};
    auto it = objet.find(cle);
    return it != objet.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool vrai(json const& objet, char const* cle)
{
    if (!objet.is_object())
        return false;
    auto it = objet.find(cle);
    return it != objet.end() && it->is_boolean() && it->get<bool>();
}

std::optional<std::uint64_t> entier_positif(json const& objet, char const* cle)
{
    if (!objet.is_object())
        return std::nullopt;
    auto it = objet.find(cle);
    if (it == objet.end())
        return std::nullopt;
    if (it->is_number_unsigned())
        return it->get<std::uint64_t>();
    if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(it->get<std::int64_t>());
    return std::nullopt;
}

// ---- Login attempts ----

namespace {
std::string_view cle_bornee(std::string_view cle)
{
    return cle.substr(0, TAILLE_CLE_MAX);
}
} // namespace

CompteurEchecs::Entree const* CompteurEchecs::trouver(std::string_view cle, std::int64_t maintenant) const
{
    auto it = m_entrees.find(std::string(cle_bornee(cle)));
    if (it == m_entrees.end())
        return nullptr;
    auto const& entree = it->second;
    bool oubliee = m_oubli_ms > 0 && entree.bloque_jusqua_ms <= maintenant
        && maintenant - entree.dernier_echec_ms >= m_oubli_ms;
    return oubliee ? nullptr : &entree;
}

std::int64_t CompteurEchecs::attente_ms(std::string_view cle, std::int64_t maintenant) const
{
    auto const* entree = trouver(cle, maintenant);
    if (!entree || entree->bloque_jusqua_ms <= maintenant)
        return 0;
    return entree->bloque_jusqua_ms - maintenant;
}

bool CompteurEchecs::a_echoue(std::string_view cle, std::int64_t maintenant) const
{
    auto const* entree = trouver(cle, maintenant);
    return entree && entree->echecs > 0;
}

void CompteurEchecs::noter_echec(std::string_view cle_entiere, std::int64_t maintenant)
{
    std::string cle(cle_bornee(cle_entiere));
    auto it = m_entrees.find(cle);
    if (it == m_entrees.end()) {
        if (m_entrees.size() >= ENTREES_SUIVIES_MAX) {
            m_entrees.erase(m_ordre.front());
            m_ordre.pop_front();
        }
        m_ordre.push_back(cle);
        it = m_entrees.emplace(cle, Entree {}).first;
        it->second.place = std::prev(m_ordre.end());
    } else {
        m_ordre.splice(m_ordre.end(), m_ordre, it->second.place);
    }
    auto& entree = it->second;
    if (!trouver(cle, maintenant))
        entree = Entree { 0, 0, 0, 0, entree.place }; // forgotten by time: counts again from zero
    entree.dernier_echec_ms = maintenant;
    if (++entree.echecs < m_seuil)
        return;
    entree.blocage_ms = entree.blocage_ms == 0 ? PREMIER_BLOCAGE_MS : std::min(entree.blocage_ms * 2, BLOCAGE_MAX_MS);
    entree.bloque_jusqua_ms = maintenant + entree.blocage_ms;
}

void CompteurEchecs::oublier(std::string_view cle)
{
    auto it = m_entrees.find(std::string(cle_bornee(cle)));
    if (it == m_entrees.end())
        return;
    m_ordre.erase(it->second.place);
    m_entrees.erase(it);
}

LimiteurConnexions::Attente LimiteurConnexions::attente(
    std::string const& identifiant, std::string const& adresse, std::int64_t maintenant) const
{
    if (auto ms = m_adresses.attente_ms(adresse, maintenant); ms > 0)
        return { Motif::adresse, ms };
    if (!m_adresses.a_echoue(adresse, maintenant))
        return {};
    if (auto ms = m_identifiants.attente_ms(identifiant, maintenant); ms > 0)
        return { Motif::identifiant, ms };
    return {};
}

void LimiteurConnexions::noter_echec(std::string const& identifiant, std::string const& adresse, std::int64_t maintenant)
{
    m_identifiants.noter_echec(identifiant, maintenant);
    m_adresses.noter_echec(adresse, maintenant);
}

void LimiteurConnexions::noter_succes(std::string const& identifiant, std::int64_t maintenant)
{
    if (m_identifiants.attente_ms(identifiant, maintenant) == 0)
        m_identifiants.oublier(identifiant);
}

std::int64_t LimiteurConnexions::attente_invitation_ms(std::string const& adresse, std::int64_t maintenant) const
{
    return m_invitations.attente_ms(adresse, maintenant);
}

void LimiteurConnexions::noter_invitation_erronee(std::string const& adresse, std::int64_t maintenant)
{
    m_invitations.noter_echec(adresse, maintenant);
}

// ---- Applied operations ----

void noter_operation(EtatServeurWifi& etat, std::string const& op_uuid)
{
    etat.applied_op_uuids.push_back(op_uuid);
    ++etat.applied_compte[op_uuid];
}

void ajouter_mutation(EtatServeurWifi& etat, json mutation)
{
    if (!etat.mutations_texte.empty())
        etat.mutations_texte += ',';
    etat.mutations_texte += http::json_compact(mutation);
    etat.mutations.push_back(std::move(mutation));
}

bool operation_connue(EtatServeurWifi const& etat, std::string const& op_uuid)
{
    return etat.applied_compte.contains(op_uuid);
}

void limiter_operations(EtatServeurWifi& etat)
{
    while (etat.applied_op_uuids.size() > OPERATIONS_RETENUES) {
        auto it = etat.applied_compte.find(etat.applied_op_uuids.front());
        if (it != etat.applied_compte.end() && --it->second == 0)
            etat.applied_compte.erase(it);
        etat.applied_op_uuids.pop_front();
    }
}

// ---- Snapshot ----

namespace {

void reappliquer_mutation(Tables& tables, json const& mutation)
{
    auto table = texte(mutation, "table");
    if (table.empty())
        return;
    auto& lignes = tables[table];
    auto type = texte(mutation, "type");
    if (type == "upsert" && mutation.contains("record")) {
        auto ligne = ligne_de(mutation["record"]);
        for (auto& presente : lignes)
            if (presente.id == ligne.id) {
                presente = std::move(ligne);
                return;
            }
        lignes.push_back(std::move(ligne));
    } else if (type == "delete") {
        auto id = texte(mutation, "id");
        std::erase_if(lignes, [&](Ligne const& ligne) { return ligne.id == id; });
    }
}

void revoquer_sessions_orphelines(EtatServeurWifi& etat)
{
    for (auto& session : etat.sessions) {
        auto compte_id = texte(session, "compte_id");
        bool actif = false;
        for (auto const& compte : etat.comptes)
            if (texte(compte, "id") == compte_id) {
                actif = vrai(compte, "actif");
                break;
            }
        if (!actif)
            session["revoquee"] = true;
    }
}

// The parts both kinds of publish carry: the application, the profile, accounts, invitations and
// deletion traces. Says which of those the phones see changed (profile, traces).
struct PartiesChangees {
    bool structure = false;
    bool tombstones = false;
};

PartiesChangees appliquer_parties(EtatServeurWifi& etat, InstantaneLu& instantane)
{
    PartiesChangees changees;
    if (instantane.app_nom)
        etat.app_nom = std::move(*instantane.app_nom);
    if (instantane.app_version)
        etat.app_version = std::move(*instantane.app_version);
    if (instantane.identifiant_paquet)
        etat.identifiant_paquet = std::move(*instantane.identifiant_paquet);
    if (instantane.structure) {
        changees.structure = *instantane.structure != etat.structure;
        etat.structure = std::move(*instantane.structure);
    }
    if (instantane.comptes && !etat.comptes_maj) {
        etat.comptes = std::move(*instantane.comptes);
        revoquer_sessions_orphelines(etat);
    }
    if (instantane.invitations && !etat.invitations_maj)
        etat.invitations = std::move(*instantane.invitations);
    if (instantane.tombstones) {
        changees.tombstones = *instantane.tombstones != etat.tombstones;
        etat.tombstones = std::move(*instantane.tombstones);
    }
    return changees;
}

// Steps the revision after a publish and notes what the phones must fetch.
void conclure_publication(EtatServeurWifi& etat, PartiesChangees changees)
{
    ++etat.revision;
    etat.cache.revision = 0;
    etat.cache.revision_colonnes = 0;
    if (changees.structure)
        etat.suivi.structure_a = etat.revision;
    if (changees.tombstones)
        etat.suivi.tombstones_a = etat.revision;
}

} // namespace

void appliquer_instantane(EtatServeurWifi& etat, InstantaneLu instantane)
{
    auto changees = appliquer_parties(etat, instantane);
    std::optional<std::vector<std::pair<std::string, std::string>>> differences;
    if (instantane.tables) {
        for (auto const& mutation : etat.mutations)
            reappliquer_mutation(*instantane.tables, mutation);
        if (etat.suivi.connu_depuis)
            differences = differences_tables(etat.tables, *instantane.tables);
        etat.tables = std::move(*instantane.tables);
    } else {
        differences.emplace();
    }
    etat.publication = instantane.publication.value_or(0);
    conclure_publication(etat, changees);
    // The first publish, or one whose differences cannot all be told: phones fetch everything once.
    if (!etat.suivi.connu_depuis || !differences) {
        oublier_changements(etat);
        return;
    }
    for (auto const& [table, id] : *differences)
        noter_changement(etat, table, id);
}

Resultat<Rien> appliquer_changements(EtatServeurWifi& etat, ChangementsLus changements)
{
    if (changements.apres == 0 || changements.apres != etat.publication)
        return echec(MESSAGE_HORS_SEQUENCE);
    std::vector<std::pair<std::string, std::string>> touches;
    for (auto& [table, recus] : changements.tables) {
        auto& lignes = etat.tables[table];
        std::unordered_map<std::string, std::size_t> index;
        for (std::size_t i = 0; i < lignes.size(); ++i)
            if (!lignes[i].id.empty())
                index.emplace(lignes[i].id, i);
        std::unordered_set<std::string> retirees(recus.suppr.begin(), recus.suppr.end());
        for (auto& ligne : recus.maj) {
            retirees.erase(ligne.id);
            touches.emplace_back(table, ligne.id);
            if (auto it = index.find(ligne.id); it != index.end()) {
                lignes[it->second] = std::move(ligne);
                continue;
            }
            index.emplace(ligne.id, lignes.size());
            lignes.push_back(std::move(ligne));
        }
        if (!retirees.empty())
            std::erase_if(lignes, [&](Ligne const& ligne) { return retirees.contains(ligne.id); });
        for (auto const& id : retirees)
            touches.emplace_back(table, id);
    }
    // Collaborators' changes the main device has not pulled yet stay visible over what it published.
    std::set<std::pair<std::string, std::string>> const touchees(touches.begin(), touches.end());
    for (auto const& mutation : etat.mutations) {
        auto id = texte(mutation, "type") == "delete"
            ? texte(mutation, "id")
            : (mutation.contains("record") ? texte(mutation["record"], "id") : std::string());
        if (touchees.contains({ texte(mutation, "table"), id }))
            reappliquer_mutation(etat.tables, mutation);
    }
    auto changees = appliquer_parties(etat, changements.parties);
    etat.publication = changements.publication;
    conclure_publication(etat, changees);
    for (auto const& [table, id] : touches)
        noter_changement(etat, table, id);
    return Rien {};
}

Resultat<Rien> appliquer_instantane(EtatServeurWifi& etat, std::string_view texte)
{
    auto lu = lire_instantane(texte);
    if (!lu)
        return echec(lu.erreur());
    appliquer_instantane(etat, std::move(lu).valeur());
    return Rien {};
}

json lignes_json(EtatServeurWifi const& etat, std::string const& table)
{
    json lignes = json::array();
    if (auto it = etat.tables.find(table); it != etat.tables.end())
        for (auto const& ligne : it->second)
            lignes.push_back(json::parse(ligne.texte));
    return lignes;
}

// ---- Public records ----

json sessions_actives(EtatServeurWifi const& etat, std::int64_t maintenant)
{
    json actives = json::array();
    for (auto const& session : etat.sessions) {
        if (vrai(session, "revoquee"))
            continue;
        auto expire = entier_positif(session, "expire_le_ms").value_or(0);
        if (static_cast<std::int64_t>(expire) <= maintenant)
            continue;
        auto derniere = entier_positif(session, "derniere_activite_ms");
        std::int64_t inactivite = derniere ? maintenant - static_cast<std::int64_t>(*derniere) : maintenant;
        if (inactivite > INACTIVITE_SESSION_MS)
            continue;
        actives.push_back(session);
    }
    return actives;
}

std::string etat_public(EtatServeurWifi const& etat, bool actif)
{
    json resultat {
        { "actif", actif },
        { "ip", etat.ip },
        { "port", etat.port },
        { "revision", etat.revision },
        { "sessions", sessions_actives(etat, etat.horloge()) },
        { "url_base", actif ? "http://" + etat.ip + ":" + std::to_string(etat.port) : std::string() },
    };
    return http::json_compact(resultat);
}

std::string tirer_mutations(EtatServeurWifi& etat)
{
    json resultat {
        { "comptes_maj", etat.comptes_maj ? etat.comptes : json(nullptr) },
        { "invitations_maj", etat.invitations_maj ? etat.invitations : json(nullptr) },
        { "mutations", std::move(etat.mutations) },
        { "revision", etat.revision },
        { "sessions", sessions_actives(etat, etat.horloge()) },
    };
    bool change = !resultat["mutations"].empty() || etat.comptes_maj || etat.invitations_maj;
    etat.mutations = json::array();
    etat.mutations_texte.clear();
    etat.comptes_maj = false;
    etat.invitations_maj = false;
    // What the main device now holds leaves the state file, so that a restart does not hand it out twice.
    if (change)
        demander_ecriture(etat);
    return http::json_compact(resultat);
}

// ---- State file ----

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
        etat.comptes = *it;
        etat.comptes_maj = true;
    }
    if (auto it = contenu.find("invitations_maj"); it != contenu.end() && it->is_array() && !etat.invitations_maj) {
        etat.invitations = *it;
        etat.invitations_maj = true;
    }
    if (nouvelle_revision) {
        ++etat.revision;
        etat.cache.revision = 0;
        etat.cache.revision_colonnes = 0;
        if (etat.suivi.connu_depuis)
            oublier_changements(etat);
    }
}

} // namespace kalumo::collaboration
