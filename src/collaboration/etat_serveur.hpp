#pragma once

// The collaboration server's data: the snapshot pushed by the main device, the collaborators'
// sessions, their pending changes, the revision counter and the state file. Every function here
// expects the caller to hold the lock of WifiRuntime::etat (see wifi_runtime.hpp); none of them
// touches the network.
//
//   EtatServeurWifi etat;                       // initial values: revision 1, port 47820, …
//   appliquer_instantane(etat, instantane);     // replaces the data, re-applies pending changes
//   recharger(etat);                            // sessions, applied operations and pending changes
//   etat_public(etat, actif);                   // the state record (EtatPublic) as JSON
//   tirer_mutations(etat);                      // the pull result (ResultatTirage) as JSON
//
// The work is spread by job: limiteur_connexions.cpp (failed logins), mutations_en_attente.cpp (the
// changes waiting for the main device), application_instantane.cpp (applying a publish),
// etat_fichier.cpp (the state file), changements.cpp (what changed since a revision); this header is
// the one door to them.
//
// The state file "wifi_state.json" lives in <data folder>/KALUMO/<identifiant_paquet>/, the data folder
// being `dossier_donnees` when set (tests), else LOCALAPPDATA, XDG_DATA_HOME or $HOME/.local/share.

#include "collaboration/http/compression.hpp"
#include "collaboration/impressions.hpp"
#include "collaboration/instantane.hpp"
#include "collaboration/limiteur_connexions.hpp"
#include "commun/resultat.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kalumo::collaboration {

using json = nlohmann::json;

// Milliseconds since 1970-01-01 UTC; injectable so that tests move time by hand.
using HorlogeMs = std::function<std::int64_t()>;
std::int64_t maintenant_ms_systeme();
// "2026-12-13T14:38:44.123Z"
std::string instant_iso(std::int64_t ms);

// The module stores a collaborator may write to.
inline constexpr char const* TABLES_MODULES[] = { "carte_plats", "commandes_salle", "stocks_vivres", "achats_marche",
    "caisse_restaurant" };
bool est_table_module(std::string const& table);
// Stores the main device publishes for reading only (the stock movements it writes itself when it
// applies a purchase or a payment): nobody writes them through the server, and a phone gets them only
// when it asks ("avec=mouvements_stock"), so that one asking nothing more gets the module stores alone.
inline constexpr char const* TABLES_LECTURE_SEULE[] = { "mouvements_stock" };
bool est_table_lecture_seule(std::string const& table);
// Whether a phone's answer carries the store: a module store always, a read-only one when asked for.
bool table_visible(std::string const& table, bool avec_lecture_seule);

inline constexpr std::size_t OPERATIONS_RETENUES = 1000;
inline constexpr std::int64_t DUREE_SESSION_MS = 86'400'000;
inline constexpr std::int64_t INACTIVITE_SESSION_MS = 300'000;
inline constexpr char const* NOM_FICHIER_ETAT = "wifi_state.json";

// What a phone can make the server hold. Changes wait for the main device's next pull (every two
// seconds while it runs): beyond MUTATIONS_EN_ATTENTE_MAX of them, or OCTETS_EN_ATTENTE_MAX bytes, a
// new one is refused until it pulls. Every id a phone sends (operation, record, new secrets) is at
// most TAILLE_ID_MAX bytes. An account keeps SESSIONS_PAR_COMPTE_MAX sessions; a new login ends its
// oldest beyond that.
inline constexpr std::size_t MUTATIONS_EN_ATTENTE_MAX = 2000;
inline constexpr std::size_t OCTETS_EN_ATTENTE_MAX = 8 * 1024 * 1024;
inline constexpr std::size_t TAILLE_ID_MAX = 128;
inline constexpr std::size_t SESSIONS_PAR_COMPTE_MAX = 10;
// "<what> trop long : 128 caractères au plus."
std::string message_trop_long(std::string const& quoi);
inline constexpr char const* MESSAGE_TROP_EN_ATTENTE
    = "Trop de modifications en attente sur l'appareil maître : réessayez quand il les aura reçues.";

// The answer of GET "/api/wifi/snapshot" is the same for everyone except "compte": its other parts are
// written once per revision.
struct CacheInstantane {
    std::uint64_t revision = 0;
    std::string structure;
    std::string tables;
    std::string tombstones;
    // Everything in columns, the answer's text up to its records ({"colonnes":{…}), built at the first
    // request of a revision or beforehand by the preparer (preparateur_instantane.hpp), which adds the
    // same bytes' gzip start.
    std::uint64_t revision_colonnes = 0;
    std::string debut_colonnes;
    std::optional<http::DebutGzip> debut_colonnes_gzip;
    bool colonnes_demandees = false; // a phone asked for them in this form since the start
};

// Everything in columns, as a full answer begins: {"colonnes":<texte_colonnes>.
std::string debut_colonnes(Tables const& tables, bool avec_lecture_seule);
// Sets a revision's answer in columns (and its gzip start when there is one) in the cache; a gzip start
// joins text already there for the same revision.
void garder_colonnes(CacheInstantane& cache, std::uint64_t revision, std::string debut,
    std::optional<http::DebutGzip> gzip = std::nullopt);

// Which records changed at which revision, so that a phone holding revision R is sent only what changed
// after R. Bounded: beyond SUIVI_CHANGEMENTS_MAX entries the oldest are forgotten, and a phone that
// holds a revision from before them gets everything again.
inline constexpr std::size_t SUIVI_CHANGEMENTS_MAX = 50'000;

struct ChangementSuivi {
    std::uint64_t revision = 0;
    std::string table;
    std::string id;
};

struct SuiviChangements {
    // Every change after this revision is known; nothing is known before the first publish.
    std::optional<std::uint64_t> connu_depuis;
    std::deque<ChangementSuivi> entrees; // by revision, oldest first
    std::uint64_t structure_a = 0; // the revision at which the profile last changed
    std::uint64_t tombstones_a = 0; // the same for the deletion traces
};

struct EtatServeurWifi {
    std::string app_nom = "KALUMO";
    std::string app_version = KALUMO_VERSION;
    std::string identifiant_paquet = "com.kalumo.app";
    json structure = json::object();
    json comptes = json::array();
    json invitations = json::array();
    Tables tables; // store name → its records, each kept as compact JSON text
    json tombstones = json::array();
    json sessions = json::array();
    json mutations = json::array(); // pending, oldest first; change it through ajouter_mutation
    std::string mutations_texte; // the same, written once each: the state file reuses it
    std::deque<std::string> applied_op_uuids;
    std::unordered_map<std::string, std::size_t> applied_compte; // op_uuid → occurrences in the list
    std::string ip = "127.0.0.1";
    std::uint16_t port = 47820;
    std::uint64_t revision = 1;
    bool comptes_maj = false;
    bool invitations_maj = false;

    // When set, the server's writer thread owns the state file: a change only asks for a write and
    // the request that made it waits for that write before it answers. Otherwise (a state used on its
    // own) the file is written at once.
    bool ecritures_differees = false;
    std::uint64_t ecritures_demandees = 0;

    HorlogeMs horloge = maintenant_ms_systeme;
    // Replaces the user's data folder (tests); the state file then lives under it.
    std::optional<std::filesystem::path> dossier_donnees;
    LimiteurConnexions limiteur;
    CacheInstantane cache; // the answers without the read-only stores
    CacheInstantane cache_lecture_seule; // the same with them, for the phones that ask
    SuiviChangements suivi;
    // The number the main device gave its last publish; 0 when unknown (see publier_changements_wifi).
    std::uint64_t publication = 0;
    // Receipts asked by phones, for the main device to print (in memory only, see impressions.hpp).
    FileImpressions impressions;
};

// Forgets the cached answers (the records they were written from changed).
void invalider_caches(EtatServeurWifi& etat);
// Applies a snapshot read by lire_instantane; the revision moves by one whatever it holds.
void appliquer_instantane(EtatServeurWifi& etat, InstantaneLu instantane);
// The same from JSON text; an invalid text changes nothing and gives the parser's message.
Resultat<Rien> appliquer_instantane(EtatServeurWifi& etat, std::string_view texte);
// Applies the changes the main device published since its previous publish (see lire_changements):
// fails, changing nothing, when they do not build on the host's last publication.
Resultat<Rien> appliquer_changements(EtatServeurWifi& etat, ChangementsLus changements);
inline constexpr char const* MESSAGE_HORS_SEQUENCE = "Publication hors séquence : un instantané complet est nécessaire.";

// The change log. `noter_changement` records a record written or deleted at the current revision;
// `oublier_changements` forgets them all (phones then get everything once).
void noter_changement(EtatServeurWifi& etat, std::string const& table, std::string const& id);
void oublier_changements(EtatServeurWifi& etat);
// The (store, id) of every record added, changed or removed from `avant` to `apres`; std::nullopt when
// a store holds records without a text id that changed (they cannot be told apart).
std::optional<std::vector<std::pair<std::string, std::string>>> differences_tables(
    Tables const& avant, Tables const& apres);
// The answer for a phone that holds revision `depuis`: only what changed after it, with `compte_texte`
// (the session's account as compact JSON); std::nullopt when the log cannot tell (then everything).
// Read-only stores are left out unless `avec_lecture_seule`.
std::optional<std::string> corps_changements(EtatServeurWifi const& etat, std::uint64_t depuis,
    std::string const& compte_texte, bool avec_lecture_seule = false);

// Every store's records for a phone that asked for the changes since a revision the log cannot
// answer: {"store":[{"cles":[k…],"colonnes":[[values of k…]…]}…]…}, the records that share their keys
// grouped and written column by column, in creation order ("cree_le"), without "op_uuid" (a phone
// never uses a stored record's operation id). A column whose values are all lower-case UUIDs is
// {"uuid":"<Base64 of their 16 bytes each>"}. Far smaller once compressed than the records one by one.
// Read-only stores are left out unless `avec_lecture_seule`.
std::string texte_colonnes(Tables const& tables, bool avec_lecture_seule = false);

// Applies one pending change to the records again (a publish or a restart replaced them).
void reappliquer_mutation(Tables& tables, json const& mutation);
// Revocation wins: in a list of accounts the server keeps as its own (a first access the main device
// has not pulled, or one saved before a restart), every account that `publies` revokes or no longer
// holds is made inactive.
void appliquer_revocations(json& gardes, json const& publies);
// Ends every session whose account is missing or inactive.
void revoquer_sessions_orphelines(EtatServeurWifi& etat);

// The records of a store as JSON (tests and tools; the server itself keeps them as text).
json lignes_json(EtatServeurWifi const& etat, std::string const& table);
// Reloads the state file when there is one that parses as an object; silently nothing otherwise.
void recharger(EtatServeurWifi& etat);
// Asks for the state file to be written (see `ecritures_differees`).
void demander_ecriture(EtatServeurWifi& etat);
// Replaces the state file atomically; errors are ignored (the in-memory state stays right).
void enregistrer_etat_fichier(EtatServeurWifi const& etat);
// The state file's text: {"applied_op_uuids", "mutations", "revision", "sessions"} and, while the main
// device has not pulled them, "comptes_maj" and "invitations_maj".
std::string contenu_fichier_etat(EtatServeurWifi const& etat);
// Creates the folder if needed and writes the state file with the careful write, owner-only.
Resultat<Rien> ecrire_fichier_etat(std::filesystem::path const& chemin, std::string_view contenu);
std::optional<std::filesystem::path> chemin_fichier_etat(EtatServeurWifi const& etat);

// Not ended, not past its 24 hours, used within the last 5 minutes.
bool session_active(json const& session, std::int64_t maintenant);
json sessions_actives(EtatServeurWifi const& etat, std::int64_t maintenant);
std::string etat_public(EtatServeurWifi const& etat, bool actif);
std::string tirer_mutations(EtatServeurWifi& etat);
void noter_operation(EtatServeurWifi& etat, std::string const& op_uuid);
// Removes the deletion traces of a record written again; true when one was removed.
bool retirer_traces(EtatServeurWifi& etat, std::string const& table, std::string const& id);
// Queues a change for the main device.
void ajouter_mutation(EtatServeurWifi& etat, json mutation);
bool operation_connue(EtatServeurWifi const& etat, std::string const& op_uuid);
// Keeps the last OPERATIONS_RETENUES operations.
void limiter_operations(EtatServeurWifi& etat);

// Small readers of JSON values.
std::string texte(json const& objet, char const* cle);
bool vrai(json const& objet, char const* cle);
std::optional<std::uint64_t> entier_positif(json const& objet, char const* cle);

} // namespace kalumo::collaboration
