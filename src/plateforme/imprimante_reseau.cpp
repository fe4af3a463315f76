// A network receipt printer: a raw TCP connection to its address (port 9100 by custom), the bytes
// written, then the sending side closed. The waits are the socket layer's; what is said to the person
// names the printer and what to check.

#include "plateforme/imprimantes.hpp"
#include "plateforme/sockets.hpp"

namespace kalumo::plateforme {

namespace {

    std::string cible(std::string const& adresse, std::uint16_t port)
    {
        bool const ipv6 = adresse.find(':') != std::string::npos;
        return (ipv6 ? "[" + adresse + "]" : adresse) + ":" + std::to_string(port);
    }

    std::string secondes(std::chrono::milliseconds d)
    {
        return std::to_string((d.count() + 999) / 1000) + " s";
    }

    std::string echec_connexion(std::string const& qui, EchecConnexion const& e, DelaisReseau delais)
    {
        switch (e.raison) {
        case RaisonEchecConnexion::adresse:
            return "Adresse d'imprimante invalide : « " + qui
                + " » (une adresse IP comme 192.168.1.50 et un port de 1 à 65535 sont attendus).";
        case RaisonEchecConnexion::refusee:
            return "L'imprimante " + qui
                + " refuse la connexion : vérifiez qu'elle est allumée et que le port est le bon.";
        case RaisonEchecConnexion::delai:
            return "L'imprimante " + qui + " ne répond pas (délai de " + secondes(delais.connexion)
                + " dépassé) : vérifiez qu'elle est allumée et branchée au même réseau que cet ordinateur.";
        case RaisonEchecConnexion::injoignable:
            return "L'imprimante " + qui
                + " est injoignable depuis cet ordinateur : vérifiez son adresse et le réseau (" + e.texte
                + ").";
        case RaisonEchecConnexion::autre:
            break;
        }
        return "Connexion à l'imprimante " + qui + " impossible : " + e.texte + ".";
    }

} // namespace

Resultat<Rien> envoyer_reseau(
    std::string const& adresse, std::uint16_t port, std::string_view octets, DelaisReseau delais)
{
    auto const qui = cible(adresse, port);
    auto connexion = connecter_avant(adresse, port, delais.connexion);
    if (auto const* e = std::get_if<EchecConnexion>(&connexion))
        return echec(echec_connexion(qui, *e, delais));
    auto& s = std::get<Socket>(connexion);
    bool delai = false;
    if (!s.ecrire_tout(octets, delais.ecriture, Horloge::time_point::max(), &delai)) {
        if (delai)
            return echec("L'imprimante " + qui + " n'accepte plus de données (rien pendant "
                + secondes(delais.ecriture) + ") : vérifiez le papier et le capot, puis réimprimez.");
        return echec("L'impression sur " + qui
            + " a été interrompue : la connexion a été coupée. Vérifiez l'imprimante, puis réimprimez.");
    }
    // The printer reads the end of the stream, then the connection closes.
    s.fermer_envoi();
    return Rien {};
}

} // namespace kalumo::plateforme
