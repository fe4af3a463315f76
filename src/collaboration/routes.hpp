#pragma once

// The collaboration server's answers, route by route. The API functions take the state with its lock
// already held by the caller (`repondre_wifi` does that); `servir_statique` needs no lock.
//
//   http::Reponse r = repondre_wifi(*runtime.etat, ressources, requete);   // the whole dispatch

#include "collaboration/etat_serveur.hpp"
#include "collaboration/http/reponse.hpp"
#include "collaboration/http/requete.hpp"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kalumo::collaboration {

// Decompressed bytes of an embedded file by path ("/index.html"), or std::nullopt.
using SourceRessources = std::function<std::optional<std::string>(std::string_view chemin)>;

struct EtatVerrouille {
    std::mutex verrou;
    EtatServeurWifi donnees;
};

inline constexpr std::string_view MARQUEUR_HOTE = R"(<meta name="kalumo-wifi-host" content="1" />)";

http::Reponse repondre_wifi(EtatVerrouille& etat, SourceRessources const& ressources, http::Requete const& requete);

// Static files and the entry page (with the host marker).
http::Reponse servir_statique(SourceRessources const& ressources, std::string const& chemin);
std::string marquer_page(std::string const& page);

// Same length and same bytes, in a time that does not depend on where they differ; an empty stored
// value never matches.
bool egalite_constante(std::string_view stockee, std::string_view fournie);

struct EchecSession {
    int code;
    std::string message;
};
// The account of the session (a copy), or the 401 failure.
std::variant<json, EchecSession> valider_session(EtatServeurWifi& etat, std::string const& jeton);
void revoquer_session(EtatServeurWifi& etat, std::string const& jeton);

http::Reponse route_info(EtatServeurWifi const& etat);
http::Reponse route_salt(EtatServeurWifi& etat, http::Requete const& requete);
http::Reponse route_rejoindre(EtatServeurWifi& etat, http::Requete const& requete);
http::Reponse route_login(EtatServeurWifi& etat, http::Requete const& requete);
http::Reponse route_logout(EtatServeurWifi& etat, http::Requete const& requete);
http::Reponse route_snapshot(EtatServeurWifi& etat, http::Requete const& requete);
http::Reponse route_mutate(EtatServeurWifi& etat, http::Requete const& requete);

// The account with its three secrets removed.
json compte_visible(json compte);

} // namespace kalumo::collaboration
