/*
 * Small pieces of the collaboration server's state: reading the clock and writing an instant as
 * ISO 8601 UTC text, telling module stores from read-only ones, forgetting or filling the answer
 * caches, and reading typed fields out of JSON objects without throwing. These readers feed
 * session_active, which sessions_actives and etat_public use to build the state record from the
 * pending changes, the flags, the address and the sessions active at the state's own clock.
 */
#include "collaboration/etat_serveur.hpp"

#include "collaboration/http/reponse.hpp"

#include <chrono>
#include <cstdio>

namespace kalumo::collaboration {

std::int64_t maintenant_ms_systeme()
{
    // A system clock set before 1970 gives a negative count, which is clamped to 0.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch())
                  .count();
    return ms < 0 ? 0 : ms;
}

std::string instant_iso(std::int64_t ms)
{
    using namespace std::chrono;
    // Splits the instant into its day and the milliseconds within it: for 90'061'001 the day is
    // 1970-01-02 and reste is 3'661'001, written as 01:01:01.001.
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

bool est_table_lecture_seule(std::string const& table)
{
    for (auto const* nom : TABLES_LECTURE_SEULE)
        if (table == nom)
            return true;
    return false;
}

bool table_visible(std::string const& table, bool avec_lecture_seule)
{
    return est_table_module(table) || (avec_lecture_seule && est_table_lecture_seule(table));
}

void invalider_caches(EtatServeurWifi& etat)
{
    // Both caches are dropped together: revision 0 differs from the state's revision, which starts
    // at 1, so the next request rebuilds each answer, and the gzip start goes with the text it was
    // made from.
    for (auto* cache : { &etat.cache, &etat.cache_lecture_seule }) {
        cache->revision = 0;
        cache->revision_colonnes = 0;
        cache->debut_colonnes_gzip.reset();
    }
}

std::string debut_colonnes(Tables const& tables, bool avec_lecture_seule)
{
    std::string debut = "{\"colonnes\":";
    debut += texte_colonnes(tables, avec_lecture_seule);
    return debut;
}

void garder_colonnes(
    CacheInstantane& cache, std::uint64_t revision, std::string debut, std::optional<http::DebutGzip> gzip)
{
    // A new revision replaces the text and drops a gzip start made for the old one; for the same
    // revision the given text is ignored and only a gzip start, when present, is attached to the
    // kept text.
    if (cache.revision_colonnes != revision) {
        cache.debut_colonnes = std::move(debut);
        cache.debut_colonnes_gzip.reset();
        cache.revision_colonnes = revision;
    }
    if (gzip)
        cache.debut_colonnes_gzip = std::move(gzip);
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

// Zero is accepted; a negative integer, a float such as 5.0, a string or a missing key gives
// nothing.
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

// ---- Public records ----

std::string message_trop_long(std::string const& quoi)
{
    return quoi + " trop long : " + std::to_string(TAILLE_ID_MAX) + " caractères au plus.";
}

bool session_active(json const& session, std::int64_t maintenant)
{
    if (vrai(session, "revoquee"))
        return false;
    // A missing or invalid expiry reads as 0, which is never after a non-negative now, so the
    // session counts as expired.
    auto expire = entier_positif(session, "expire_le_ms").value_or(0);
    if (static_cast<std::int64_t>(expire) <= maintenant)
        return false;
    auto derniere = entier_positif(session, "derniere_activite_ms");
    // Without a last activity the idle time runs from the epoch, so with the system clock such a
    // session is inactive; a last activity later than now gives a negative idle time, which
    // passes.
    std::int64_t inactivite = derniere ? maintenant - static_cast<std::int64_t>(*derniere) : maintenant;
    return inactivite <= INACTIVITE_SESSION_MS;
}

json sessions_actives(EtatServeurWifi const& etat, std::int64_t maintenant)
{
    json actives = json::array();
    for (auto const& session : etat.sessions)
        if (session_active(session, maintenant))
            actives.push_back(session);
    return actives;
}

std::string etat_public(EtatServeurWifi const& etat, bool actif)
{
    json resultat {
        // Whether a pull would bring something: a worker of the main device asks this every few
        // seconds without taking the changes, which stay here until the page itself pulls them.
        { "a_tirer", !etat.mutations.empty() || etat.comptes_maj || etat.invitations_maj },
        { "actif", actif },
        { "ip", etat.ip },
        { "port", etat.port },
        { "revision", etat.revision },
        { "sessions", sessions_actives(etat, etat.horloge()) },
        { "url_base", actif ? "http://" + etat.ip + ":" + std::to_string(etat.port) : std::string() },
    };
    return http::json_compact(resultat);
}

} // namespace kalumo::collaboration
