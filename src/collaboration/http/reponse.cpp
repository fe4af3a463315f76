/*
 * Builds HTTP/1.1 answers: the reponse_* helpers fill a Reponse with a status, a content type and
 * a body, and tete_reponse turns it into the status line and header block that go before the body.
 * raison supplies the status phrase. type_contenu picks a content type from a file name's
 * extension.
 */
#include "collaboration/http/reponse.hpp"

namespace kalumo::http {

std::string_view raison(int code)
{
    switch (code) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 303:
        return "See Other";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 413:
        return "Content Too Large";
    case 415:
        return "Unsupported Media Type";
    case 431:
        return "Request Header Fields Too Large";
    case 429:
        return "Too Many Requests";
    case 507:
        return "Insufficient Storage";
    default:
        return "Internal Server Error";
    }
}

// Content-Length always reports the full body size, so a head sent alone still announces the
// body's length. For example, 404 with body "Not Found" gives "HTTP/1.1 404 Not Found", then
// Content-Type, then "Content-Length: 9".
std::string tete_reponse(Reponse const& reponse)
{
    std::string tete = "HTTP/1.1 ";
    tete += std::to_string(reponse.code);
    tete += ' ';
    tete += raison(reponse.code);
    tete += "\r\nContent-Type: ";
    tete += reponse.type;
    tete += "\r\nContent-Length: ";
    tete += std::to_string(reponse.corps.size());
    tete += "\r\nCache-Control: no-store\r\nConnection: close\r\n";
    for (auto const& [nom, valeur] : reponse.entetes) {
        tete += nom;
        tete += ": ";
        tete += valeur;
        tete += "\r\n";
    }
    // The empty line closes the head; the body is not appended here, and the caller sends it
    // separately.
    tete += "\r\n";
    return tete;
}

std::string json_compact(nlohmann::json const& valeur)
{
    // An indent of -1 writes the JSON without any new lines or indentation.
    return valeur.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Reponse reponse_json(int code, nlohmann::json const& valeur)
{
    return reponse_json_texte(code, json_compact(valeur));
}

Reponse reponse_json_texte(int code, std::string corps)
{
    return Reponse { code, std::string(TYPE_JSON), std::move(corps) };
}

Reponse reponse_texte(int code, std::string corps)
{
    return Reponse { code, std::string(TYPE_TEXTE), std::move(corps) };
}

Reponse reponse_erreur(int code, std::string const& message)
{
    return reponse_json(code, nlohmann::json { { "erreur", message }, { "ok", false } });
}

std::string_view type_contenu(std::string_view chemin)
{
    // Works on a lower-cased copy of the ASCII letters, so "LOGO.PNG" matches ".png".
    std::string bas(chemin);
    for (auto& c : bas)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    struct Correspondance {
        std::string_view fin;
        std::string_view type;
    };
    static constexpr Correspondance table[] = {
        { ".html", "text/html; charset=utf-8" },
        { ".js", "application/javascript; charset=utf-8" },
        { ".mjs", "application/javascript; charset=utf-8" },
        { ".css", "text/css; charset=utf-8" },
        { ".svg", "image/svg+xml" },
        { ".png", "image/png" },
        { ".jpg", "image/jpeg" },
        { ".jpeg", "image/jpeg" },
        { ".json", "application/json; charset=utf-8" },
        { ".woff2", "font/woff2" },
        { ".ico", "image/x-icon" },
    };
    // The shortest ending in the table is ".js", so a shorter path can match nothing. The first
    // matching entry wins: "a.JS" becomes "a.js" and gets the JavaScript type.
    if (bas.size() >= 3)
        for (auto const& entree : table)
            if (std::string_view(bas).ends_with(entree.fin))
                return entree.type;
    // Paths with no extension or an unknown one end up here.
    return "application/octet-stream";
}

} // namespace kalumo::http
