#include "commandes/boucle_locale.hpp"

#include "collaboration/http/json_borne.hpp"
#include "ressources/politique.hpp"

#include <algorithm>
#include <cctype>

namespace kalumo::commandes {

namespace {

    bool egal_sans_casse(std::string_view a, std::string_view b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
            return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
        });
    }

    http::Reponse refus(int statut, std::string erreur)
    {
        return http::reponse_json(statut, { { "ok", false }, { "erreur", std::move(erreur) } });
    }

} // namespace

ServiceBoucleLocale::ServiceBoucleLocale(TableCommandes const& table,
    ressources::MagasinRessources const& magasin, std::string jeton, std::uint16_t port)
    : m_table(table)
    , m_magasin(magasin)
    , m_jeton(std::move(jeton))
    , m_port(port)
{
}

std::optional<http::Reponse> ServiceBoucleLocale::refus_avant_corps(http::Requete const& requete) const
{
    // A page of another site that had its name resolved to 127.0.0.1 still names its own host here.
    auto const hote = requete.entete("host");
    auto const port = ":" + std::to_string(m_port);
    if (!hote || !(egal_sans_casse(*hote, "127.0.0.1" + port) || egal_sans_casse(*hote, "localhost" + port)))
        return refus(
            403, "Accès refusé : cette adresse ne sert que l'application ouverte sur cet ordinateur.");
    if (requete.chemin != CHEMIN_COMMANDES) {
        if (requete.methode != "GET" && requete.methode != "HEAD")
            return refus(405, "Méthode non autorisée.");
        return std::nullopt;
    }
    if (requete.methode != "POST")
        return refus(405, "Méthode non autorisée.");
    if (auto origine = requete.entete("origin");
        origine && !(*origine == "http://127.0.0.1" + port || *origine == "http://localhost" + port))
        return refus(403, "Accès refusé : appel venu d'un autre site.");
    if (auto site = requete.entete("sec-fetch-site"); site && *site != "same-origin")
        return refus(403, "Accès refusé : appel venu d'un autre site.");
    auto const autorisation = requete.entete("authorization");
    constexpr std::string_view prefixe = "Bearer ";
    if (!autorisation || !autorisation->starts_with(prefixe)
        || !egal_temps_constant(autorisation->substr(prefixe.size()), m_jeton))
        return refus(
            403, "Accès refusé : jeton de session absent ou invalide. Rechargez la page de l'application.");
    auto const type = requete.entete("content-type");
    if (!type || !type->starts_with("application/json"))
        return refus(415, "Appel de commande mal formé : JSON attendu.");
    return std::nullopt;
}

http::Examen ServiceBoucleLocale::examiner(http::Requete const& requete) const
{
    if (auto refuse = refus_avant_corps(requete))
        return { std::move(refuse), 0 };
    return { std::nullopt, requete.chemin == CHEMIN_COMMANDES ? CORPS_MAX_COMMANDE : CORPS_MAX_FICHIER };
}

http::Reponse ServiceBoucleLocale::traiter(http::Requete const& requete) const
{
    if (auto refuse = refus_avant_corps(requete))
        return std::move(*refuse);
    if (requete.chemin == CHEMIN_COMMANDES)
        return appeler_commande(requete);
    return servir_fichier(requete);
}

http::Reponse ServiceBoucleLocale::servir_fichier(http::Requete const& requete) const
{
    auto const servi = ressources::chemin_servi(m_magasin, requete.chemin);
    auto contenu = servi ? m_magasin.lire(*servi) : std::nullopt;
    if (!contenu)
        return { 404, "text/plain; charset=utf-8", "Introuvable", {} };
    if (*servi == "/index.html")
        contenu = page_avec_jeton(*contenu, m_jeton);
    http::Reponse reponse { 200, std::string(ressources::type_contenu(*servi)), std::move(*contenu), {} };
    reponse.entetes = {
        { "Content-Security-Policy", std::string(ressources::POLITIQUE_SECURITE) },
        { "X-Frame-Options", "DENY" },
        { "X-Content-Type-Options", "nosniff" },
        { "Referrer-Policy", "no-referrer" },
    };
    return reponse;
}

http::Reponse ServiceBoucleLocale::appeler_commande(http::Requete const& requete) const
{
    auto const lu = http::lire_json_borne(requete.corps);
    if (!lu)
        return refus(400, "Appel de commande mal formé.");
    auto const& message = lu.valeur();
    if (!message.is_object() || !message.contains("commande") || !message["commande"].is_string())
        return refus(400, "Appel de commande mal formé.");
    auto const resultat = m_table.appeler(message["commande"].get<std::string>(),
        message.contains("arguments") ? message["arguments"] : nlohmann::json::object());
    if (!resultat)
        return http::reponse_json(200, { { "ok", false }, { "erreur", resultat.erreur() } });
    return http::reponse_json(200, { { "ok", true }, { "valeur", resultat.valeur() } });
}

std::string page_avec_jeton(std::string_view page, std::string_view jeton)
{
    std::string const meta
        = "<meta name=\"" + std::string(META_JETON) + "\" content=\"" + std::string(jeton) + "\" />";
    std::string resultat(page);
    auto const fin_tete = resultat.find("</head>");
    resultat.insert(fin_tete == std::string::npos ? 0 : fin_tete, meta);
    return resultat;
}

bool egal_temps_constant(std::string_view a, std::string_view b)
{
    unsigned difference = a.size() == b.size() ? 0u : 1u;
    for (size_t i = 0; i < a.size(); ++i)
        difference
            |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b.empty() ? 0 : b[i % b.size()]);
    return difference == 0;
}

} // namespace kalumo::commandes
