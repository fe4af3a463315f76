/*
 * Turns the host's collaboration commands into calls on one WifiRuntime. Every change to the
 * shared state goes through runtime.etat->executer. Starting and stopping the listener are
 * serialized by runtime.verrou_ecoute and the shared flag runtime.actif. Snapshot and change texts
 * are parsed before executer is entered, and each answer comes back as compact JSON text or a
 * French error. The standalone mode reads its options, starts the same server, prints its state,
 * waits for an end signal and then stops it.
 */
#include "collaboration/commandes_wifi.hpp"

#include "collaboration/http/json_borne.hpp"
#include "commandes/noms.hpp"
#include "plateforme/signaux.hpp"
#include "plateforme/sockets.hpp"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

namespace kalumo::collaboration {

// A snapshot that does not parse is skipped without error, so the server still starts. When the
// listener is already active, the current state is returned and the requested port and address are
// ignored.
Resultat<std::string> demarrer_serveur_wifi(WifiRuntime& runtime, SourceRessources const& ressources,
    std::uint16_t port, std::string const& snapshot_json, std::string const& adresse_ecoute)
{
    // Read before taking the lock: the parse of a large snapshot does not hold up the collaborators.
    auto instantane = lire_instantane(snapshot_json);
    // The state file is reloaded only together with a valid snapshot, after that snapshot is
    // applied.
    if (instantane)
        runtime.etat->executer([&](EtatServeurWifi& etat) {
            appliquer_instantane(etat, std::move(instantane).valeur());
            recharger(etat);
            return Rien {};
        });

    // Held until the listener is stored in runtime.ecoute, so two concurrent starts cannot both
    // open a listener.
    std::lock_guard garde_ecoute(runtime.verrou_ecoute);
    if (runtime.actif->load()) {
        std::lock_guard garde(runtime.etat->verrou);
        return etat_public(runtime.etat->donnees, true);
    }
    // A listener stopped a moment ago may still be between two accepts: let it end first.
    if (runtime.ecoute)
        runtime.ecoute->arreter();

    http::OptionsServeur options;
    options.adresse = adresse_ecoute;
    options.port = port == 0 ? PORT_PAR_DEFAUT : port;
    // Keeps the last port tried within 65535. For example, port 65530 is above 65525, so only 5
    // ports are tried; the default 47820 gets PORTS_ESSAYES, that is 10.
    options.ports_essayes = options.port > 65535 - PORTS_ESSAYES ? static_cast<std::uint16_t>(65535 - options.port)
                                                                 : PORTS_ESSAYES;
    options.message_ouverture = "Impossible d'ouvrir le port Wi-Fi local : ";
    options.compresser = true;
    options.connexions_par_adresse = CONNEXIONS_PAR_APPAREIL;
    // The handler shares runtime.etat with these commands, and the listener receives the same
    // actif flag that arreter_serveur_wifi clears.
    auto serveur = http::ServeurHttp::demarrer(options, gestionnaire_wifi(runtime.etat, ressources), runtime.actif);
    if (!serveur)
        return echec(serveur.erreur());
    // A listener on the loopback interface is only reachable there: announce that address.
    auto ip = adresse_ecoute == "127.0.0.1" ? std::string("127.0.0.1") : plateforme::adresse_annoncee();
    // Can differ from options.port when that port was taken and a later one of the range was
    // bound.
    auto port_lie = serveur.valeur()->port();
    runtime.ecoute = std::move(serveur).valeur();
    // ip and port are written together under the state lock, so etat_serveur_wifi never reports
    // one without the other.
    std::lock_guard garde(runtime.etat->verrou);
    runtime.etat->donnees.ip = ip;
    runtime.etat->donnees.port = port_lie;
    return etat_public(runtime.etat->donnees, true);
}

Resultat<Rien> arreter_serveur_wifi(WifiRuntime& runtime)
{
    // Cleared before waiting on verrou_ecoute, so readers of actif see the stop at once. The
    // stopped listener stays in runtime.ecoute until the next start replaces it.
    runtime.actif->store(false);
    std::lock_guard garde_ecoute(runtime.verrou_ecoute);
    if (runtime.ecoute)
        runtime.ecoute->arreter();
    return Rien {};
}

Resultat<std::string> etat_serveur_wifi(WifiRuntime& runtime)
{
    // Read outside the state lock, so the flag and the record are not taken as one consistent
    // pair.
    bool actif = runtime.actif->load();
    std::lock_guard garde(runtime.etat->verrou);
    return etat_public(runtime.etat->donnees, actif);
}

Resultat<std::string> maj_snapshot_wifi(WifiRuntime& runtime, std::string const& snapshot_json)
{
    auto instantane = lire_instantane(snapshot_json);
    // Unlike at start, an unreadable snapshot is reported to the caller.
    if (!instantane)
        return echec("Snapshot JSON invalide : " + instantane.erreur());
    return runtime.etat->executer([&](EtatServeurWifi& etat) {
        appliquer_instantane(etat, std::move(instantane).valeur());
        return http::json_compact(json { { "ok", true }, { "revision", etat.revision } });
    });
}

Resultat<std::string> publier_changements_wifi(WifiRuntime& runtime, std::string const& changements_json)
{
    // Read before taking the lock, as a full snapshot is.
    auto changements = lire_changements(changements_json);
    if (!changements)
        return echec(changements.erreur());
    return runtime.etat->executer([&](EtatServeurWifi& etat) -> Resultat<std::string> {
        auto applique = appliquer_changements(etat, std::move(changements).valeur());
        if (!applique)
            return echec(applique.erreur());
        return http::json_compact(json { { "ok", true }, { "revision", etat.revision } });
    });
}

Resultat<std::string> tirer_mutations_wifi(WifiRuntime& runtime)
{
    return runtime.etat->executer([](EtatServeurWifi& etat) { return tirer_mutations(etat); });
}

Resultat<Rien> revoquer_session_wifi(WifiRuntime& runtime, std::string const& token)
{
    return runtime.etat->executer([&](EtatServeurWifi& etat) {
        // The state file is written only when a session was actually revoked.
        if (revoquer_session(etat, token))
            demander_ecriture(etat);
        return Rien {};
    });
}

Resultat<std::string> echanger_impressions_wifi(WifiRuntime& runtime, std::string const& resultats_json)
{
    // The size is checked before parsing, so an oversized text costs no parse at all.
    if (resultats_json.size() > RESULTATS_IMPRESSION_MAX)
        return echec(std::string("Résultats d'impression trop longs."));
    auto resultats = http::lire_json_borne(resultats_json);
    if (!resultats || !resultats.valeur().is_array())
        return echec(std::string("Résultats d'impression illisibles : un tableau JSON est attendu."));
    return runtime.etat->executer(
        [&](EtatServeurWifi& etat) { return echanger_impressions(etat, resultats.valeur()); });
}

namespace {

std::optional<std::uint16_t> lire_port(std::string const& texte)
{
    // At most five digits, so stoul cannot overflow or throw. "65536" passes this test and is
    // refused just below. "0" is accepted and later means PORT_PAR_DEFAUT.
    if (texte.empty() || texte.size() > 5 || texte.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    auto valeur = std::stoul(texte);
    if (valeur > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(valeur);
}

} // namespace

int executer_serveur_wifi_seul(int argc, char** argv, SourceRessources const& ressources)
{
    std::uint16_t port = 0;
    std::string adresse = "0.0.0.0";
    std::string instantane;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        // An option given last, with no value after it, falls through to the unknown-argument
        // error: "--port" alone exits with 2.
        bool a_valeur = i + 1 < argc;
        if (argument == "--serveur-wifi")
            continue;
        if (argument == "--port" && a_valeur) {
            auto lu = lire_port(argv[++i]);
            if (!lu) {
                std::cerr << "Port invalide : " << argv[i] << " (attendu : un entier de 0 à 65535).\n";
                return 2;
            }
            port = *lu;
        } else if (argument == "--adresse" && a_valeur) {
            adresse = argv[++i];
        } else if (argument == "--instantane" && a_valeur) {
            // Read byte for byte, with the path converted from UTF-8.
            std::ifstream fichier(commandes::chemin_depuis_utf8(argv[++i]), std::ios::binary);
            if (!fichier) {
                std::cerr << "Instantané illisible : " << argv[i] << "\n";
                return 1;
            }
            std::stringstream contenu;
            contenu << fichier.rdbuf();
            instantane = contenu.str();
        } else {
            std::cerr << "Argument inconnu : " << argument
                      << "\nUsage : kalumo-sobalo --serveur-wifi [--port N] [--adresse A] [--instantane FICHIER]\n";
            return 2;
        }
    }
    // An invalid snapshot only draws a warning, because demarrer_serveur_wifi skips it by itself.
    if (!instantane.empty() && !lire_instantane(instantane))
        std::cerr << "Instantané JSON invalide : ignoré, le serveur démarre sans lui.\n";

    // Blocked before WifiRuntime and the listener exist, so threads created afterwards inherit the
    // mask and the signal reaches attendre_signal_fin.
    plateforme::bloquer_signaux_fin();
    WifiRuntime runtime;
    auto etat = demarrer_serveur_wifi(runtime, ressources, port, instantane, adresse);
    if (!etat) {
        std::cerr << etat.erreur() << "\n";
        return 1;
    }
    std::cout << etat.valeur() << std::endl;
    plateforme::attendre_signal_fin();
    (void)arreter_serveur_wifi(runtime);
    return 0;
}

} // namespace kalumo::collaboration
