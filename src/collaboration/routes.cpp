// Dispatch of one request: OPTIONS, the API routes under the state lock, then static files.

#include "collaboration/routes.hpp"

#include "collaboration/http/json_borne.hpp"

namespace kalumo::collaboration {

namespace {

http::Reponse page_hote(SourceRessources const& ressources);

// Strips every leading slash, then refuses any path holding "..", even inside a name such as
// "a..b.js", and refuses when no asset source is set, so an empty std::function is never called.
// The rest is looked up under one leading slash: "//css/app.css" becomes the key "/css/app.css".
std::optional<std::string> fichier_statique(SourceRessources const& ressources, std::string_view chemin)
{
    while (!chemin.empty() && chemin.front() == '/')
        chemin.remove_prefix(1);
    if (chemin.find("..") != std::string_view::npos || !ressources)
        return std::nullopt;
    // Only the embedded asset store is read: never a folder beside the working directory.
    std::string cle(1, '/');
    cle.append(chemin);
    return ressources(cle);
}

// The entry page passes through http::utf8_remplace before the host marker goes in. A store
// without index.html answers 404 for "/" and for every client route.
http::Reponse page_hote(SourceRessources const& ressources)
{
    auto page = fichier_statique(ressources, "index.html");
    if (!page)
        return http::reponse_texte(404, "index.html introuvable");
    return http::Reponse { 200, std::string(http::TYPE_HTML), marquer_page(http::utf8_remplace(*page)) };
}

} // namespace

// Puts MARQUEUR_HOTE just before each "</head>", or in front of the whole page when there is none.
// For "<head></head><body>" the result is "<head>" + marker + "</head><body>". The reserve assumes
// at most two occurrences; more only make the string grow.
std::string marquer_page(std::string const& page)
{
    static constexpr std::string_view fin_tete = "</head>";
    std::string resultat;
    if (page.find(fin_tete) == std::string::npos) {
        resultat.reserve(MARQUEUR_HOTE.size() + page.size());
        resultat.append(MARQUEUR_HOTE);
        resultat.append(page);
        return resultat;
    }
    resultat.reserve(page.size() + 2 * MARQUEUR_HOTE.size());
    std::size_t position = 0;
    // Each pass copies the text from `position` up to the tag, then the marker and the tag, and
    // moves `position` past the tag. The tail after the last tag is appended after the loop.
    for (auto trouve = page.find(fin_tete); trouve != std::string::npos; trouve = page.find(fin_tete, position)) {
        resultat.append(page, position, trouve - position);
        resultat += MARQUEUR_HOTE;
        resultat += fin_tete;
        position = trouve + fin_tete.size();
    }
    resultat.append(page, position);
    return resultat;
}

// "/" and the team-join paths get the entry page. So does any path whose last segment has no dot,
// taken as a client route: "/commandes/12" gives the page, "/assets/app.js" gives the file or 404.
http::Reponse servir_statique(SourceRessources const& ressources, std::string const& chemin)
{
    if (chemin == "/" || chemin == "/rejoindre-equipe" || chemin.starts_with("/rejoindre-equipe/"))
        return page_hote(ressources);
    // The segment after the last slash; a path without a slash is used whole. "/a.b/c" yields "c",
    // so it gets the page.
    auto segment = chemin.substr(chemin.rfind('/') == std::string::npos ? 0 : chemin.rfind('/') + 1);
    if (segment.find('.') == std::string::npos)
        return page_hote(ressources);
    auto contenu = fichier_statique(ressources, chemin);
    if (!contenu)
        return http::reponse_texte(404, "Not Found");
    return http::Reponse { 200, std::string(http::type_contenu(chemin)), std::move(*contenu) };
}

namespace {

// Columns: method, path, body limit, session checked from the head, body read as JSON, handler.
// Lookup is an exact match on method and path, so the two impression lines share a path but not a
// method.
constexpr RouteWifi TABLE_ROUTES[] = {
    { "GET", "/api/wifi/info", CORPS_MAX_AUTRE, false, false,
        [](EtatServeurWifi& e, http::Requete const&, json const&) { return route_info(e); } },
    { "GET", "/api/wifi/salt", CORPS_MAX_AUTRE, false, false,
        [](EtatServeurWifi& e, http::Requete const& r, json const&) { return route_salt(e, r); } },
    { "POST", "/api/wifi/rejoindre", CORPS_MAX_IDENTITE, false, true,
        [](EtatServeurWifi& e, http::Requete const& r, json const& c) { return route_rejoindre(e, r, c); } },
    { "POST", "/api/wifi/login", CORPS_MAX_IDENTITE, false, true,
        [](EtatServeurWifi& e, http::Requete const& r, json const& c) { return route_login(e, r, c); } },
    { "GET", "/api/wifi/snapshot", CORPS_MAX_AUTRE, true, false,
        [](EtatServeurWifi& e, http::Requete const& r, json const&) { return route_snapshot(e, r); } },
    { "POST", "/api/wifi/mutate", CORPS_MAX_MUTATION, true, true,
        [](EtatServeurWifi& e, http::Requete const& r, json const& c) { return route_mutate(e, r, c); } },
    { "POST", "/api/wifi/service", CORPS_MAX_MUTATION, true, true,
        [](EtatServeurWifi& e, http::Requete const& r, json const& c) { return route_service(e, r, c); } },
    { "POST", "/api/wifi/impression", CORPS_MAX_IMPRESSION, true, true,
        [](EtatServeurWifi& e, http::Requete const& r, json const& c) { return route_impression(e, r, c); } },
    { "GET", "/api/wifi/impression", CORPS_MAX_AUTRE, true, false,
        [](EtatServeurWifi& e, http::Requete const& r, json const&) { return route_etat_impression(e, r); } },
    { "POST", "/api/wifi/logout", CORPS_MAX_AUTRE, false, false,
        [](EtatServeurWifi& e, http::Requete const& r, json const&) { return route_logout(e, r); } },
};

// Linear scan; the first match wins. nullptr means the request is not an API call.
RouteWifi const* trouver_route(http::Requete const& requete)
{
    for (auto const& route : TABLE_ROUTES)
        if (route.methode == requete.methode && route.chemin == requete.chemin)
            return &route;
    return nullptr;
}

} // namespace

std::span<RouteWifi const> routes_wifi()
{
    return TABLE_ROUTES;
}

// "[1,2]" parses but is not an object, so it gives {}. "abc" fails to parse within the depth
// limit, so it also gives {}. Only text nested past PROFONDEUR_JSON_MAX returns the parser's
// error.
Resultat<json> corps_objet(std::string_view corps)
{
    auto valeur = http::lire_json_borne(corps);
    if (!valeur) {
        // Only an over-deep body is refused; any other text counts as an empty object, as it always has.
        if (http::profondeur_json(corps, http::PROFONDEUR_JSON_MAX) > http::PROFONDEUR_JSON_MAX)
            return echec(valeur.erreur());
        return json::object();
    }
    if (!valeur.valeur().is_object())
        return json::object();
    return std::move(valeur).valeur();
}

// Runs on the head alone. An unknown route still gets CORPS_MAX_AUTRE, so static and OPTIONS
// bodies stay small. A session-checked route with a bad token gets its refusal and a limit of 0.
// The state lock is held only while the token is validated.
http::Examen examiner_wifi(EtatVerrouille& etat, http::Requete const& requete)
{
    auto const* route = trouver_route(requete);
    if (!route)
        return { std::nullopt, CORPS_MAX_AUTRE };
    if (route->session_avant_corps) {
        std::lock_guard garde(etat.verrou);
        auto session = valider_session(etat.donnees, requete.jeton);
        if (auto const* refus = std::get_if<EchecSession>(&session))
            return { http::reponse_erreur(refus->code, refus->message), 0 };
    }
    return { std::nullopt, route->corps_max };
}

// OPTIONS is answered 204 before any lookup. For an API route, executer runs the handler under the
// lock, then tells the preparer of a new revision and waits for the state file. GET and HEAD
// outside the table go to the static files; anything else gets 405.
http::Reponse repondre_wifi(EtatVerrouille& etat, SourceRessources const& ressources, http::Requete const& requete)
{
    if (requete.methode == "OPTIONS")
        return http::Reponse { 204, std::string(http::TYPE_TEXTE), {} };
    if (auto const* route = trouver_route(requete)) {
        // The body is read before the lock is taken: a large or slow one does not hold up the others.
        auto corps = route->corps_json ? corps_objet(requete.corps) : Resultat<json>(json::object());
        if (!corps)
            return http::reponse_erreur(400, corps.erreur());
        auto reponse
            = etat.executer([&](EtatServeurWifi& donnees) { return route->traiter(donnees, requete, corps.valeur()); });
        // A phone that learnt its salt or joined logs in next: its first load is prepared meanwhile.
        if (reponse.code == 200 && (route->chemin == "/api/wifi/salt" || route->chemin == "/api/wifi/rejoindre"))
            etat.preparateur.signaler(MotifPreparation::telephone);
        return reponse;
    }
    if (requete.methode == "GET" || requete.methode == "HEAD")
        return servir_statique(ressources, requete.chemin);
    return http::reponse_texte(405, "Method Not Allowed");
}

// Both callbacks hold the shared_ptr, so the state lives as long as any copy of the handler.
http::Gestionnaire gestionnaire_wifi(std::shared_ptr<EtatVerrouille> etat, SourceRessources ressources)
{
    return http::Gestionnaire([etat](http::Requete const& tete) { return examiner_wifi(*etat, tete); },
        [etat, ressources = std::move(ressources)](
            http::Requete const& requete) { return repondre_wifi(*etat, ressources, requete); });
}

// m_fil is declared last, so the mutex, the condition and the counters exist before boucle starts.
EcrivainEtat::EcrivainEtat(EtatVerrouille& etat)
    : m_etat(etat)
    , m_fil([this] { boucle(); })
{
}

// boucle returns only once nothing is pending, so the writes already asked for finish before the
// join.
EcrivainEtat::~EcrivainEtat()
{
    {
        std::lock_guard garde(m_verrou);
        m_fin = true;
    }
    m_condition.notify_all();
    m_fil.join();
}

// Several callers share one write. If generations 5, 6 and 7 come in while 4 is being written, the
// next pass reads ecritures_demandees, say 7, writes once, and m_ecrite = 7 releases all three.
void EcrivainEtat::ecrire_et_attendre(std::uint64_t generation)
{
    std::unique_lock garde(m_verrou);
    m_demandee = std::max(m_demandee, generation);
    m_condition.notify_all();
    m_condition.wait(garde, [&] { return m_ecrite >= generation; });
}

void EcrivainEtat::boucle()
{
    std::unique_lock garde(m_verrou);
    for (;;) {
        m_condition.wait(garde, [&] { return m_fin || m_demandee > m_ecrite; });
        if (m_demandee <= m_ecrite)
            return; // stopping, and nothing left to write
        // m_verrou is dropped before the state lock is taken, and executer calls in only after
        // releasing the state lock, so neither lock is ever held while waiting for the other.
        garde.unlock();
        std::uint64_t generation = 0;
        std::optional<std::filesystem::path> chemin;
        std::string contenu;
        {
            std::lock_guard garde_etat(m_etat.verrou);
            // The generation is read under the same lock as the content, so the file holds every
            // change up to it, possibly beyond what was asked.
            generation = m_etat.donnees.ecritures_demandees;
            chemin = chemin_fichier_etat(m_etat.donnees);
            if (chemin)
                contenu = contenu_fichier_etat(m_etat.donnees);
        }
        // The outcome of the write is ignored: m_ecrite still advances on a failure or without a
        // path, so waiters are never blocked for good.
        if (chemin)
            (void)ecrire_fichier_etat(*chemin, contenu);
        garde.lock();
        // max keeps m_ecrite from moving back.
        m_ecrite = std::max(m_ecrite, generation);
        m_condition.notify_all();
    }
}

} // namespace kalumo::collaboration
