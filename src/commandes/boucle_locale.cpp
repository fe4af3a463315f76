/*
 * Serves browser mode on loopback. refus_avant_corps screens every request from its head alone,
 * both when the HTTP layer examines it to choose a body limit and again in traiter. traiter then
 * routes the request to a command call, the issuing of a new opening secret, the one-time session
 * opening or a static file. The deque of unused opening secrets, guarded by m_verrou, is the only
 * member these const methods change. The session and relaunch keys are fixed at construction.
 */
#include "commandes/boucle_locale.hpp"

#include "collaboration/http/json_borne.hpp"
#include "ressources/politique.hpp"

#include <algorithm>
#include <cctype>

namespace kalumo::commandes {

namespace {

    // Host names are compared letter-case-insensitively through std::tolower, and only when both
    // have equal length.
    bool egal_sans_casse(std::string_view a, std::string_view b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
            return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
        });
    }

    std::string_view sans_espaces(std::string_view texte)
    {
        while (!texte.empty() && (texte.front() == ' ' || texte.front() == '\t'))
            texte.remove_prefix(1);
        while (!texte.empty() && (texte.back() == ' ' || texte.back() == '\t'))
            texte.remove_suffix(1);
        return texte;
    }

    // The value of `nom` in a list of "nom=valeur" separated by `separateur`.
    std::optional<std::string_view> valeur_dans_liste(
        std::string_view liste, char separateur, std::string_view nom)
    {
        // Items are scanned in order, and the first whose trimmed name matches exactly
        // (case-sensitive) wins. Items without "=" are skipped, and the value comes back as sent,
        // with no percent decoding. Example: "a=1; b=2" with ';' and "b" yields "2".
        while (!liste.empty()) {
            auto const fin = liste.find(separateur);
            auto const element = sans_espaces(liste.substr(0, fin));
            liste = fin == std::string_view::npos ? std::string_view() : liste.substr(fin + 1);
            auto const egal = element.find('=');
            if (egal != std::string_view::npos && element.substr(0, egal) == nom)
                return element.substr(egal + 1);
        }
        return std::nullopt;
    }

    http::Reponse refus(int statut, std::string erreur)
    {
        return http::reponse_json(statut, { { "ok", false }, { "erreur", std::move(erreur) } });
    }

    std::vector<std::pair<std::string, std::string>> entetes_de_page()
    {
        return {
            { "Content-Security-Policy", std::string(ressources::POLITIQUE_SECURITE) },
            { "X-Frame-Options", "DENY" },
            { "X-Content-Type-Options", "nosniff" },
            { "Referrer-Policy", "no-referrer" },
        };
    }

    // What a browser without this run's session gets instead of the interface and its files.
    http::Reponse page_refusee()
    {
        return { 403, std::string(http::TYPE_HTML),
            "<!doctype html><html lang=\"fr\"><head><meta charset=\"utf-8\" /><title>KALUMO "
            "Sobalo</title></head>"
            "<body><h1>KALUMO Sobalo</h1><p>Cette page ne s'ouvre que dans le navigateur que KALUMO Sobalo a "
            "ouvert lui-même, et chaque lien d'ouverture ne sert qu'une fois.</p><p>Lancez KALUMO Sobalo sur "
            "cet ordinateur : il ouvre l'application dans votre navigateur.</p></body></html>",
            entetes_de_page() };
    }

} // namespace

ServiceBoucleLocale::ServiceBoucleLocale(TableCommandes const& table,
    ressources::MagasinRessources const& magasin, SecretsBoucleLocale secrets, std::uint16_t port,
    GenerateurSecret generer)
    : m_table(table)
    , m_magasin(magasin)
    , m_secrets(std::move(secrets))
    , m_port(port)
    , m_generer(std::move(generer))
{
}

Resultat<std::string> ServiceBoucleLocale::nouvelle_ouverture() const
{
    // The generator runs outside the lock. Its failure is returned untouched and records nothing.
    auto secret = m_generer();
    if (!secret)
        return secret;
    std::lock_guard verrou(m_verrou);
    m_ouvertures.push_back(secret.valeur());
    // Past OUVERTURES_MAX (16), the oldest pending secret is dropped, so issuing a 17th makes the
    // first one refused.
    while (m_ouvertures.size() > OUVERTURES_MAX)
        m_ouvertures.pop_front();
    return secret;
}

std::string ServiceBoucleLocale::nom_cookie() const { return "kalumo_session_" + std::to_string(m_port); }

bool ServiceBoucleLocale::session_valide(http::Requete const& requete) const
{
    auto const cookies = requete.entete("cookie");
    auto const valeur = cookies ? valeur_cookie(*cookies, nom_cookie()) : std::nullopt;
    // An empty session key never validates, because egal_temps_constant would otherwise accept an
    // empty cookie value.
    return valeur && !m_secrets.session.empty() && egal_temps_constant(*valeur, m_secrets.session);
}

bool ServiceBoucleLocale::consommer_ouverture(std::string_view secret) const
{
    // An empty secret is refused before the search, because two empty texts compare equal.
    if (secret.empty())
        return false;
    std::lock_guard verrou(m_verrou);
    auto const trouve = std::find_if(m_ouvertures.begin(), m_ouvertures.end(),
        [&](std::string const& ouverture) { return egal_temps_constant(secret, ouverture); });
    if (trouve == m_ouvertures.end())
        return false;
    // Erasing the match is what makes a secret serve only once. Because this happens under the
    // lock, two loads with the same secret cannot both succeed.
    m_ouvertures.erase(trouve);
    return true;
}

std::optional<http::Reponse> ServiceBoucleLocale::refus_avant_corps(http::Requete const& requete) const
{
    // A page of another site that had its name resolved to 127.0.0.1 still names its own host here.
    auto const hote = requete.entete("host");
    auto const port = ":" + std::to_string(m_port);
    if (!hote || !(egal_sans_casse(*hote, "127.0.0.1" + port) || egal_sans_casse(*hote, "localhost" + port)))
        return refus(
            403, "Accès refusé : cette adresse ne sert que l'application ouverte sur cet ordinateur.");
    auto const autorisation = requete.entete("authorization");
    constexpr std::string_view prefixe = "Bearer ";
    if (requete.chemin == CHEMIN_OUVERTURE) {
        if (requete.methode != "POST")
            return refus(405, "Méthode non autorisée.");
        // An empty relaunch key closes this path entirely. Otherwise the Authorization header must
        // be "Bearer " followed by exactly that key.
        if (m_secrets.relance.empty() || !autorisation || !autorisation->starts_with(prefixe)
            || !egal_temps_constant(autorisation->substr(prefixe.size()), m_secrets.relance))
            return refus(403, "Accès refusé : clé d'ouverture absente ou invalide.");
        return std::nullopt;
    }
    // Paths other than the two endpoints are the page and its files, so only read methods pass.
    if (requete.chemin != CHEMIN_COMMANDES) {
        if (requete.methode != "GET" && requete.methode != "HEAD")
            return refus(405, "Méthode non autorisée.");
        // The first load of an opened address is decided in `ouvrir_session`.
        if (requete.methode == "GET" && requete.chemin == "/"
            && valeur_parametre(requete.requete, PARAMETRE_OUVERTURE))
            return std::nullopt;
        // Without the session cookie, these paths answer with the HTML refusal page rather than a
        // JSON refusal.
        if (!session_valide(requete))
            return page_refusee();
        return std::nullopt;
    }
    if (requete.methode != "POST")
        return refus(405, "Méthode non autorisée.");
    // Origin and Sec-Fetch-Site are checked only when sent. Unlike Host, Origin must match
    // exactly, letter case included.
    if (auto origine = requete.entete("origin");
        origine && !(*origine == "http://127.0.0.1" + port || *origine == "http://localhost" + port))
        return refus(403, "Accès refusé : appel venu d'un autre site.");
    if (auto site = requete.entete("sec-fetch-site"); site && *site != "same-origin")
        return refus(403, "Accès refusé : appel venu d'un autre site.");
    if (!session_valide(requete))
        return refus(403,
            "Accès refusé : cette page n'est pas celle que KALUMO Sobalo a ouverte. Relancez KALUMO Sobalo.");
    auto const type = requete.entete("content-type");
    // Only the prefix is compared, so parameters after the media type, such as a charset, pass.
    if (!type || !type->starts_with("application/json"))
        return refus(415, "Appel de commande mal formé : JSON attendu.");
    return std::nullopt;
}

http::Examen ServiceBoucleLocale::examiner(http::Requete const& requete) const
{
    if (auto refuse = refus_avant_corps(requete))
        return { std::move(refuse), 0 };
    // A refusal allows no body at all (limit 0). Otherwise the command endpoint may carry up to 64
    // MiB and every other path 1024 bytes.
    return { std::nullopt, requete.chemin == CHEMIN_COMMANDES ? CORPS_MAX_COMMANDE : CORPS_MAX_FICHIER };
}

http::Reponse ServiceBoucleLocale::traiter(http::Requete const& requete) const
{
    // The head checks run again here, so traiter refuses the same requests even when it is called
    // without examiner.
    if (auto refuse = refus_avant_corps(requete))
        return std::move(*refuse);
    if (requete.chemin == CHEMIN_COMMANDES)
        return appeler_commande(requete);
    if (requete.chemin == CHEMIN_OUVERTURE)
        return donner_ouverture();
    // Only a GET of "/" with the parameter opens a session. A HEAD of the same address falls
    // through to the files, its session having been required above.
    if (requete.methode == "GET" && requete.chemin == "/"
        && valeur_parametre(requete.requete, PARAMETRE_OUVERTURE))
        return ouvrir_session(requete);
    return servir_fichier(requete);
}

http::Reponse ServiceBoucleLocale::ouvrir_session(http::Requete const& requete) const
{
    auto const secret = valeur_parametre(requete.requete, PARAMETRE_OUVERTURE).value_or("");
    bool const ouverte = consommer_ouverture(secret);
    // A used or unknown secret is still accepted when the browser already holds the session, such
    // as when it reloads the opening address. The redirect then carries no cookie. Without the
    // session, the refusal page is shown instead.
    if (!ouverte && !session_valide(requete))
        return page_refusee();
    // On to the plain address: the used secret stays neither in the address bar nor in the history's
    // last entry.
    http::Reponse reponse { 303, std::string(http::TYPE_TEXTE), {}, entetes_de_page() };
    reponse.entetes.emplace_back("Location", "/");
    if (ouverte)
        reponse.entetes.emplace_back(
            "Set-Cookie", nom_cookie() + "=" + m_secrets.session + "; HttpOnly; SameSite=Strict; Path=/");
    return reponse;
}

http::Reponse ServiceBoucleLocale::donner_ouverture() const
{
    auto const secret = nouvelle_ouverture();
    if (!secret)
        return refus(500, "Lien d'ouverture impossible : " + secret.erreur());
    // The answer is {"ok": true, "ouverture": <secret>}, the key being PARAMETRE_OUVERTURE.
    return http::reponse_json(200, { { "ok", true }, { std::string(PARAMETRE_OUVERTURE), secret.valeur() } });
}

http::Reponse ServiceBoucleLocale::servir_fichier(http::Requete const& requete) const
{
    auto const servi = ressources::chemin_servi(m_magasin, requete.chemin);
    auto contenu = servi ? m_magasin.lire(*servi) : std::nullopt;
    // Unknown paths and unreadable files both give a plain-text 404 without the page headers.
    if (!contenu)
        return { 404, "text/plain; charset=utf-8", "Introuvable", {} };
    // Only the entry page gets the meta element. The content type is chosen from the served path,
    // not the requested one.
    if (*servi == "/index.html")
        contenu = page_boucle_locale(*contenu);
    return { 200, std::string(ressources::type_contenu(*servi)), std::move(*contenu), entetes_de_page() };
}

http::Reponse ServiceBoucleLocale::appeler_commande(http::Requete const& requete) const
{
    auto const lu = http::lire_json_borne(requete.corps);
    if (!lu)
        return refus(400, "Appel de commande mal formé.");
    auto const& message = lu.valeur();
    // Anything other than an object with a string "commande" is malformed. A missing "arguments"
    // becomes an empty object for the table to check.
    if (!message.is_object() || !message.contains("commande") || !message["commande"].is_string())
        return refus(400, "Appel de commande mal formé.");
    auto const resultat = m_table.appeler(message["commande"].get<std::string>(),
        message.contains("arguments") ? message["arguments"] : nlohmann::json::object());
    // A failed command still answers HTTP 200 with ok false. Other statuses are kept for refusals
    // and malformed calls.
    if (!resultat)
        return http::reponse_json(200, { { "ok", false }, { "erreur", resultat.erreur() } });
    return http::reponse_json(200, { { "ok", true }, { "valeur", resultat.valeur() } });
}

std::string page_boucle_locale(std::string_view page)
{
    std::string const meta = "<meta name=\"" + std::string(META_BOUCLE_LOCALE) + "\" content=\"oui\" />";
    std::string resultat(page);
    auto const fin_tete = resultat.find("</head>");
    // The meta element goes just before the first "</head>", or at the very start when the page
    // has none.
    resultat.insert(fin_tete == std::string::npos ? 0 : fin_tete, meta);
    return resultat;
}

std::optional<std::string_view> valeur_cookie(std::string_view entete, std::string_view nom)
{
    return valeur_dans_liste(entete, ';', nom);
}

std::optional<std::string_view> valeur_parametre(std::string_view requete, std::string_view nom)
{
    return valeur_dans_liste(requete, '&', nom);
}

bool egal_temps_constant(std::string_view a, std::string_view b)
{
    // A length difference alone makes the result false, yet the loop still runs over all of a. It
    // reuses b cyclically, or zeros when b is empty, so the time taken depends only on a's length.
    // Example: "abc" against "abd" ends with difference 'c'^'d' = 7, so the result is false.
    unsigned difference = a.size() == b.size() ? 0u : 1u;
    for (size_t i = 0; i < a.size(); ++i)
        difference
            |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b.empty() ? 0 : b[i % b.size()]);
    return difference == 0;
}

} // namespace kalumo::commandes
