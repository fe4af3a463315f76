/*
 * Carries a print job from the interface to a receipt printer. `imprimer_octets` caps and parses
 * the connection JSON, caps and base64-decodes the ticket, then dispatches on the connection's
 * "type" to one of three platform senders. `texte` pulls the required string field for each type.
 * `commandes_impression` wraps this and the system printer listing as table commands, so their
 * string arguments are already checked by the command table before the handlers read them.
 */
#include "commandes/impression.hpp"

#include "commandes/base64.hpp"
#include "plateforme/imprimantes.hpp"

namespace kalumo::commandes {

namespace {

    using nlohmann::json;

    Resultat<std::string> texte(json const& objet, char const* cle, std::string const& manque)
    {
        // Fails with `manque` when the key is absent, is not a string, or is an empty string, so
        // callers never pass "" to a sender.
        auto const it = objet.find(cle);
        if (it == objet.end() || !it->is_string() || it->get<std::string>().empty())
            return echec(manque);
        return it->get<std::string>();
    }

} // namespace

Resultat<Rien> imprimer_octets(std::string const& connexion_json, std::string const& contenu_base64)
{
    // Both size checks run before any parsing or decoding, so an oversized input is rejected
    // without allocating for it.
    if (connexion_json.size() > TAILLE_MAX_CONNEXION)
        return echec("Connexion d'imprimante trop longue.");
    auto const connexion = json::parse(connexion_json, nullptr, false);
    if (!connexion.is_object())
        return echec("Connexion d'imprimante illisible : un objet JSON est attendu.");
    // Four base64 characters per three bytes, rounded up: (1048576 / 3 + 1) * 4 = 349526 * 4 =
    // 1398104 characters at most.
    if (contenu_base64.size() > (TAILLE_MAX_IMPRESSION / 3 + 1) * 4)
        return echec("Ticket trop long pour l'imprimante (plus de 1 Mo).");
    auto octets = decoder_base64(contenu_base64);
    if (!octets)
        return echec("Contenu du ticket illisible : " + octets.erreur() + ".");
    if (octets.valeur().empty())
        return echec("Ticket vide : rien à imprimer.");

    // A missing or non-string "type" becomes "", which falls through to the unknown-type error
    // below.
    auto const type = connexion.value("type", json()).is_string() ? connexion["type"].get<std::string>() : "";
    if (type == "reseau") {
        auto adresse = texte(connexion, "adresse", "Adresse de l'imprimante réseau manquante.");
        if (!adresse)
            return echec(adresse.erreur());
        auto const port = connexion.value("port", json());
        // Only non-negative JSON integers count as unsigned, so -1, 9100.0 and "9100" are all
        // refused; 0 and anything above 65535 are refused too, which keeps the uint16_t conversion
        // exact.
        if (!port.is_number_unsigned() || port.get<std::uint64_t>() == 0 || port.get<std::uint64_t>() > 65535)
            return echec("Port de l'imprimante réseau invalide : un nombre de 1 à 65535 est attendu (9100 le plus souvent).");
        return plateforme::envoyer_reseau(
            adresse.valeur(), port.get<std::uint16_t>(), octets.valeur(), plateforme::DELAIS_RESEAU);
    }
    if (type == "systeme") {
        auto nom = texte(connexion, "nom", "Nom de l'imprimante installée manquant.");
        if (!nom)
            return echec(nom.erreur());
        return plateforme::envoyer_file_systeme(nom.valeur(), octets.valeur());
    }
    if (type == "peripherique") {
        auto chemin = texte(connexion, "chemin", "Fichier de l'imprimante manquant.");
        if (!chemin)
            return echec(chemin.erreur());
        return plateforme::envoyer_peripherique(chemin.valeur(), octets.valeur());
    }
    return echec("Type de connexion d'imprimante inconnu : « " + type + " » (reseau, systeme ou peripherique).");
}

std::vector<Commande> commandes_impression()
{
    using T = TypeArgument;
    return {
        { "imprimer_octets", { { "connexionJson", T::Texte }, { "contenuBase64", T::Texte } },
            [](json const& a) -> Resultat<json> {
                // The table has already verified both arguments as strings, so these `at` and
                // `get` calls find what they expect.
                auto imprime = imprimer_octets(
                    a.at("connexionJson").get<std::string>(), a.at("contenuBase64").get<std::string>());
                if (!imprime)
                    return echec(imprime.erreur());
                // Success carries no data and is answered as JSON null.
                return json(nullptr);
            } },
        { "lister_imprimantes", {},
            [](json const&) -> Resultat<json> {
                auto noms = plateforme::lister_imprimantes_systeme();
                if (!noms)
                    return echec(noms.erreur());
                return json(noms.valeur());
            } },
    };
}

} // namespace kalumo::commandes
