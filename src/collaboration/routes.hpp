#pragma once

// The collaboration server's answers, route by route. The API functions take the state with its lock
// already held by the caller (`repondre_wifi` does that); `servir_statique` needs no lock.
//
//   http::Examen e = examiner_wifi(*runtime.etat, tete);                   // from the head alone
//   http::Reponse r = repondre_wifi(*runtime.etat, ressources, requete);   // the whole dispatch
//
// A route is one line of the table in routes.cpp: its method and path, the body it takes, whether
// its session is checked before the body is read, and its function.

#include "collaboration/etat_serveur.hpp"
#include "collaboration/http/reponse.hpp"
#include "collaboration/http/requete.hpp"
#include "collaboration/http/serveur_http.hpp"
#include "collaboration/preparateur_instantane.hpp"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

namespace kalumo::collaboration {

// Decompressed bytes of an embedded file by path ("/index.html"), or std::nullopt.
using SourceRessources = std::function<std::optional<std::string>(std::string_view chemin)>;

struct EtatVerrouille;

// Writes the state file on its own thread. A request that changed the state waits, after releasing
// the lock, for a write that holds its change; the changes other requests make meanwhile share that
// write, so the file is not rewritten once per change under load.
class EcrivainEtat {
public:
    explicit EcrivainEtat(EtatVerrouille& etat);
    // Writes what was asked for, then stops.
    ~EcrivainEtat();
    EcrivainEtat(EcrivainEtat const&) = delete;
    EcrivainEtat& operator=(EcrivainEtat const&) = delete;
    // Waits until the file holds the state as of the `generation`-th requested write.
    void ecrire_et_attendre(std::uint64_t generation);

private:
    void boucle();
    EtatVerrouille& m_etat;
    std::mutex m_verrou;
    std::condition_variable m_condition;
    std::uint64_t m_demandee = 0;
    std::uint64_t m_ecrite = 0;
    bool m_fin = false;
    std::thread m_fil;
};

struct EtatVerrouille {
    std::mutex verrou;
    EtatServeurWifi donnees;
    // Declared last: they start after the data and stop before them.
    EcrivainEtat ecrivain { *this };
    PreparateurInstantane preparateur { *this };

    EtatVerrouille() { donnees.ecritures_differees = true; }

    // Runs `action` on the data under the lock, then waits for the state file when it asked for a write.
    // A new revision is told to the preparer of the phones' first load.
    template<typename Action>
    auto executer(Action&& action)
    {
        std::unique_lock garde(verrou);
        auto const ecritures = donnees.ecritures_demandees;
        auto const revision = donnees.revision;
        auto resultat = action(donnees);
        auto const ecrire = donnees.ecritures_demandees > ecritures ? donnees.ecritures_demandees : 0;
        bool const nouvelle = donnees.revision != revision;
        garde.unlock();
        if (nouvelle)
            preparateur.signaler(MotifPreparation::revision);
        if (ecrire)
            ecrivain.ecrire_et_attendre(ecrire);
        return resultat;
    }
};

inline constexpr std::string_view MARQUEUR_HOTE = R"(<meta name="kalumo-wifi-host" content="1" />)";

// The bodies the routes take: a few fields for the identity routes, one record for a change, nothing
// meant for the others.
inline constexpr std::size_t CORPS_MAX_IDENTITE = 8 * 1024;
inline constexpr std::size_t CORPS_MAX_MUTATION = 512 * 1024;
inline constexpr std::size_t CORPS_MAX_AUTRE = 1024;

struct RouteWifi {
    std::string_view methode;
    std::string_view chemin;
    std::size_t corps_max;
    // The session is checked from the head: a request without a valid one is answered 401 before its
    // body is read.
    bool session_avant_corps;
    // The body is read as a JSON object (outside the lock) and handed to the route; otherwise the
    // route receives an empty object.
    bool corps_json;
    http::Reponse (*traiter)(EtatServeurWifi& etat, http::Requete const& requete, json const& corps);
};
std::span<RouteWifi const> routes_wifi();

// The decision on a head: the body limit of its route, or the session's refusal.
http::Examen examiner_wifi(EtatVerrouille& etat, http::Requete const& requete);
http::Reponse repondre_wifi(EtatVerrouille& etat, SourceRessources const& ressources, http::Requete const& requete);
// Both, as the handler of the collaboration server's listener.
http::Gestionnaire gestionnaire_wifi(std::shared_ptr<EtatVerrouille> etat, SourceRessources ressources);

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
// The account of a session that may write (a copy), or the answer refusing it: 401 without a valid
// session, 403 for a read-only account (an account without a role counts as one).
std::variant<json, http::Reponse> compte_qui_ecrit(EtatServeurWifi& etat, std::string const& jeton);
// True when a session was ended (an unknown or already ended one changes nothing).
bool revoquer_session(EtatServeurWifi& etat, std::string const& jeton);

http::Reponse route_info(EtatServeurWifi const& etat);
http::Reponse route_salt(EtatServeurWifi& etat, http::Requete const& requete);
http::Reponse route_rejoindre(EtatServeurWifi& etat, http::Requete const& requete, json const& corps);
http::Reponse route_login(EtatServeurWifi& etat, http::Requete const& requete, json const& corps);
http::Reponse route_logout(EtatServeurWifi& etat, http::Requete const& requete);
http::Reponse route_snapshot(EtatServeurWifi& etat, http::Requete const& requete);
http::Reponse route_mutate(EtatServeurWifi& etat, http::Requete const& requete, json const& corps);

// POST "/api/wifi/service": the lines of one service change of one bill ({"op_uuid", "motif", "details",
// "lignes": [records], "versions": {id: version read}}), accepted together or refused together (409
// when a line changed since it was read, or a payment meets a settled line), queued as one change
// {"type": "service", …} that the main device writes in one transaction.
http::Reponse route_service(EtatServeurWifi& etat, http::Requete const& requete, json const& corps);
inline constexpr std::size_t LIGNES_SERVICE_MAX = 200;
inline constexpr std::size_t DETAILS_SERVICE_MAX = 1024;
inline constexpr char const* MESSAGE_LIGNE_CHANGEE = "Une ligne de cette table a été modifiée sur un autre "
                                                     "appareil : rien n’a été enregistré, vérifiez la table "
                                                     "et recommencez.";
// POST "/api/wifi/impression" and GET "/api/wifi/impression?demande=<id>": a phone asks the main device
// to print a payment's receipt, then reads how it went (see impressions.hpp).
http::Reponse route_impression(EtatServeurWifi& etat, http::Requete const& requete, json const& corps);
http::Reponse route_etat_impression(EtatServeurWifi& etat, http::Requete const& requete);
// The main device's side: applies its results [{"demande_id","ok","imprimante","erreur"}] (unknown ids
// are ignored) and answers {"demandes":[{"demande_id","commande","paiement","utilisateur"}]}, every
// request still waiting, oldest first, until its result comes.
std::string echanger_impressions(EtatServeurWifi& etat, json const& resultats);

// The same, reading the body of the request themselves (tests and tools).
http::Reponse route_rejoindre(EtatServeurWifi& etat, http::Requete const& requete);
http::Reponse route_login(EtatServeurWifi& etat, http::Requete const& requete);
http::Reponse route_mutate(EtatServeurWifi& etat, http::Requete const& requete);

// A request body as a JSON object: a body that is not one counts as an empty object; one nested too
// deep is refused (its message for the 400 answer).
Resultat<json> corps_objet(std::string_view corps);
// The value of the first query parameter named `nom`, percent-decoded; empty when there is none.
std::string parametre(std::string_view requete, std::string_view nom);
// The account with its three secrets removed.
json compte_visible(json compte);

} // namespace kalumo::collaboration
