#pragma once

// Browser mode: the main-device interface served on 127.0.0.1 to the system browser, with the command
// table behind one loopback endpoint. Any account of the computer can reach a loopback port, so only
// the browser that this program opened may use it:
// - the program opens "/?ouverture=<secret>", a secret that serves once; that first load gets the run's
//   session in an HttpOnly, SameSite=Strict cookie and is sent on to "/", so the secret stays neither
//   in the address bar nor in the page;
// - without that cookie, the page, its files and the commands give nothing but a refusal;
// - a second start of the program asks the running copy for a new secret on CHEMIN_OUVERTURE, proving
//   it runs for the same user with the key that the copy wrote in a file only that user can read;
// - every request must name this server in its Host header (no DNS rebinding), and a call from another
//   origin is refused.

#include "collaboration/http/serveur_http.hpp"
#include "commandes/table.hpp"
#include "ressources/magasin.hpp"

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace kalumo::commandes {

inline constexpr std::string_view CHEMIN_COMMANDES = "/hote/commande";
inline constexpr std::string_view CHEMIN_OUVERTURE = "/hote/ouverture";
// The query parameter of the address that the program opens.
inline constexpr std::string_view PARAMETRE_OUVERTURE = "ouverture";
// The entry page served by browser mode carries this meta element (and no secret): the interface
// then calls the commands through the loopback endpoint.
inline constexpr std::string_view META_BOUCLE_LOCALE = "kalumo-boucle-locale";

// Commands carry whole files in Base64: a large PDF must fit.
inline constexpr std::size_t CORPS_MAX_COMMANDE = 64 * 1024 * 1024;
// What a request for a file may carry.
inline constexpr std::size_t CORPS_MAX_FICHIER = 1024;
// Secrets handed out and not used yet; an older one stops serving when one more is made.
inline constexpr std::size_t OUVERTURES_MAX = 16;

// A fresh random secret, as text that needs no escaping in an address or a cookie.
using GenerateurSecret = std::function<Resultat<std::string>()>;

struct SecretsBoucleLocale {
    // The value of the session cookie, for this run.
    std::string session;
    // The key that the running copy wrote for a second start (CHEMIN_OUVERTURE).
    std::string relance;
};

class ServiceBoucleLocale {
public:
    ServiceBoucleLocale(TableCommandes const& table, ressources::MagasinRessources const& magasin,
        SecretsBoucleLocale secrets, std::uint16_t port, GenerateurSecret generer);

    // A new secret that opens one browser once: the address is "/?ouverture=<secret>".
    Resultat<std::string> nouvelle_ouverture() const;
    // The cookie's name carries the port: browsers share cookies across the ports of one host.
    std::string nom_cookie() const;

    // The refusal of a request from its head alone (Host, session, origin, content type), so that a
    // caller that may not call is refused before its body is even read.
    std::optional<http::Reponse> refus_avant_corps(http::Requete const& requete) const;
    // The same as the HTTP layer's decision on a head, with the body its path may carry.
    http::Examen examiner(http::Requete const& requete) const;

    http::Reponse traiter(http::Requete const& requete) const;

private:
    bool session_valide(http::Requete const& requete) const;
    bool consommer_ouverture(std::string_view secret) const;
    http::Reponse ouvrir_session(http::Requete const& requete) const;
    http::Reponse donner_ouverture() const;
    http::Reponse servir_fichier(http::Requete const& requete) const;
    http::Reponse appeler_commande(http::Requete const& requete) const;

    TableCommandes const& m_table;
    ressources::MagasinRessources const& m_magasin;
    SecretsBoucleLocale m_secrets;
    std::uint16_t m_port;
    GenerateurSecret m_generer;
    mutable std::mutex m_verrou;
    mutable std::deque<std::string> m_ouvertures;
};

// The entry page with the meta element of browser mode in its head.
std::string page_boucle_locale(std::string_view page);

// The value of one cookie of a Cookie header ("a=1; b=2"), or nothing.
std::optional<std::string_view> valeur_cookie(std::string_view entete, std::string_view nom);
// The value of one parameter of a query as sent ("a=1&b=2"), or nothing.
std::optional<std::string_view> valeur_parametre(std::string_view requete, std::string_view nom);

// Compares without leaking through the time taken where the two texts first differ.
bool egal_temps_constant(std::string_view a, std::string_view b);

} // namespace kalumo::commandes
