/*
 * Turns the executable's argument list into an Options value, or a French error message for the
 * first unknown option or bad port. Arguments are read left to right and each one sets one field,
 * so when options repeat or disagree the last one wins: "--navigateur --automation" ends in
 * Mode::Fenetre, and "--port 80 --port 90" keeps 90.
 */
#include "options.hpp"

#include <charconv>

namespace kalumo {

// Adjacent string literals are joined at compile time, so KALUMO_VERSION must expand to a string
// literal.
char const* const AIDE = "KALUMO Sobalo " KALUMO_VERSION " — gestion hors ligne du restaurant\n"
                         "\n"
                         "Utilisation : kalumo-sobalo [options]\n"
                         "  (sans option)        ouvre la fenêtre de l'application, ou le navigateur\n"
                         "                       quand aucun affichage graphique n'est disponible\n"
                         "  --navigateur         sert l'application sur 127.0.0.1 et l'ouvre dans le\n"
                         "                       navigateur du système\n"
                         "  --port N             port d'écoute du mode navigateur (0 : port libre)\n"
                         "  --pas-de-lancement   n'ouvre pas le navigateur (l'adresse est affichée)\n"
                         "  --serveur-wifi [--port N] [--adresse A] [--instantane FICHIER]\n"
                         "                       lance seulement le serveur de partage Wi-Fi\n"
                         "  --automation         laisse WebKitWebDriver piloter la fenêtre (tests)\n"
                         "  --aide               affiche cette aide\n";

Resultat<Options> lire_options(std::vector<std::string> const& arguments)
{
    Options options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        auto const& a = arguments[i];
        if (a == "--navigateur") {
            options.mode = Mode::Navigateur;
        } else if (a == "--aide" || a == "--help" || a == "-h") {
            options.mode = Mode::Aide;
        } else if (a == "--pas-de-lancement") {
            options.lancer_navigateur = false;
        } else if (a == "--automation") {
            options.automatisation = true;
            // Automation and the start-up measurement both force the window mode, overriding any
            // earlier --navigateur.
            options.mode = Mode::Fenetre;
        } else if (a == "--mesure-demarrage") {
            options.mesure_demarrage = true;
            options.mode = Mode::Fenetre;
        } else if (a == "--port") {
            // A trailing --port with no value is an error rather than being ignored.
            if (i + 1 >= arguments.size())
                return echec("L'option --port attend un numéro de port.");
            auto const& texte = arguments[++i];
            unsigned valeur = 0;
            auto const [fin, erreur] = std::from_chars(texte.data(), texte.data() + texte.size(), valeur);
            // Rejects empty text, signs, trailing characters and numbers above 65535: "8080x"
            // leaves fin short of the end, and "70000" parses but fails the range check. Zero is
            // accepted.
            if (erreur != std::errc() || fin != texte.data() + texte.size() || texte.empty()
                || valeur > 65535)
                return echec("Port invalide : « " + texte + " » (un port va de 0 à 65535).");
            // Set only when --port appears, so port stays empty otherwise and the caller can tell
            // "not given" from 0.
            options.port = static_cast<std::uint16_t>(valeur);
        } else {
            return echec("Option inconnue : « " + a
                + " ». Lancez « kalumo-sobalo --aide » pour la liste des options.");
        }
    }
    return options;
}

} // namespace kalumo
