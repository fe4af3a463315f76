#pragma once

// One HTTP/1.1 answer: status, content type, body and the answer's own headers. The head always
// carries Content-Type, Content-Length, "Cache-Control: no-store" and "Connection: close", then the
// answer's own headers.
//
//   auto r = kalumo::http::reponse_json(200, {{"ok", true}});   // compact, keys in byte order
//   auto r = kalumo::http::reponse_texte(404, "Not Found");
//   std::string tete = kalumo::http::tete_reponse(r);          // status line and headers

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kalumo::http {

inline constexpr std::string_view TYPE_JSON = "application/json; charset=utf-8";
inline constexpr std::string_view TYPE_TEXTE = "text/plain";
inline constexpr std::string_view TYPE_HTML = "text/html; charset=utf-8";

struct Reponse {
    int code = 200;
    std::string type = std::string(TYPE_TEXTE);
    std::string corps;
    std::vector<std::pair<std::string, std::string>> entetes {};
};

// "OK", "Not Found", ...; "Internal Server Error" for any code without its own phrase.
std::string_view raison(int code);
std::string tete_reponse(Reponse const& reponse);

// Compact JSON; invalid UTF-8 in a text is written as U+FFFD rather than failing.
std::string json_compact(nlohmann::json const& valeur);
Reponse reponse_json(int code, nlohmann::json const& valeur);
Reponse reponse_json_texte(int code, std::string corps);
Reponse reponse_texte(int code, std::string corps);
// {"erreur": message, "ok": false}
Reponse reponse_erreur(int code, std::string const& message);

// Content type from a file path (".html", ".js", ".svg", ...), "application/octet-stream" otherwise.
std::string_view type_contenu(std::string_view chemin);

} // namespace kalumo::http
