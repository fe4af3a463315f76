// Dispatch of one request: OPTIONS, the API routes under the state lock, then static files.

#include "collaboration/routes.hpp"

namespace kalumo::collaboration {

namespace {

http::Reponse page_hote(SourceRessources const& ressources);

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

http::Reponse page_hote(SourceRessources const& ressources)
{
    auto page = fichier_statique(ressources, "index.html");
    if (!page)
        return http::reponse_texte(404, "index.html introuvable");
    return http::Reponse { 200, std::string(http::TYPE_HTML), marquer_page(http::utf8_remplace(*page)) };
}

} // namespace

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
    for (auto trouve = page.find(fin_tete); trouve != std::string::npos; trouve = page.find(fin_tete, position)) {
        resultat.append(page, position, trouve - position);
        resultat += MARQUEUR_HOTE;
        resultat += fin_tete;
        position = trouve + fin_tete.size();
    }
    resultat.append(page, position);
    return resultat;
}

http::Reponse servir_statique(SourceRessources const& ressources, std::string const& chemin)
{
    if (chemin == "/" || chemin == "/rejoindre-equipe" || chemin.starts_with("/rejoindre-equipe/"))
        return page_hote(ressources);
    auto segment = chemin.substr(chemin.rfind('/') == std::string::npos ? 0 : chemin.rfind('/') + 1);
    if (segment.find('.') == std::string::npos)
        return page_hote(ressources);
    auto contenu = fichier_statique(ressources, chemin);
    if (!contenu)
        return http::reponse_texte(404, "Not Found");
    return http::Reponse { 200, std::string(http::type_contenu(chemin)), std::move(*contenu) };
}

http::Reponse repondre_wifi(EtatVerrouille& etat, SourceRessources const& ressources, http::Requete const& requete)
{
    if (requete.methode == "OPTIONS")
        return http::Reponse { 204, std::string(http::TYPE_TEXTE), {} };

    using Route = http::Reponse (*)(EtatServeurWifi&, http::Requete const&);
    struct EntreeRoute {
        std::string_view methode;
        std::string_view chemin;
        Route route;
    };
    static constexpr EntreeRoute table[] = {
        { "GET", "/api/wifi/info", [](EtatServeurWifi& e, http::Requete const&) { return route_info(e); } },
        { "GET", "/api/wifi/salt", route_salt },
        { "POST", "/api/wifi/rejoindre", route_rejoindre },
        { "POST", "/api/wifi/login", route_login },
        { "GET", "/api/wifi/snapshot", route_snapshot },
        { "POST", "/api/wifi/mutate", route_mutate },
        { "POST", "/api/wifi/logout", route_logout },
    };
    for (auto const& entree : table)
        if (entree.methode == requete.methode && entree.chemin == requete.chemin)
            return etat.executer([&](EtatServeurWifi& donnees) { return entree.route(donnees, requete); });
    if (requete.methode == "GET" || requete.methode == "HEAD")
        return servir_statique(ressources, requete.chemin);
    return http::reponse_texte(405, "Method Not Allowed");
}

EcrivainEtat::EcrivainEtat(EtatVerrouille& etat)
    : m_etat(etat)
    , m_fil([this] { boucle(); })
{
}

EcrivainEtat::~EcrivainEtat()
{
    {
        std::lock_guard garde(m_verrou);
        m_fin = true;
    }
    m_condition.notify_all();
    m_fil.join();
}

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
        garde.unlock();
        std::uint64_t generation = 0;
        std::optional<std::filesystem::path> chemin;
        std::string contenu;
        {
            std::lock_guard garde_etat(m_etat.verrou);
            generation = m_etat.donnees.ecritures_demandees;
            chemin = chemin_fichier_etat(m_etat.donnees);
            if (chemin)
                contenu = contenu_fichier_etat(m_etat.donnees);
        }
        if (chemin)
            ecrire_fichier_atomique(*chemin, contenu);
        garde.lock();
        m_ecrite = std::max(m_ecrite, generation);
        m_condition.notify_all();
    }
}

} // namespace kalumo::collaboration
