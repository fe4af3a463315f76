/*
 * Builds the host command table. Each command pairs a name and its argument types with a lambda
 * that reads the JSON arguments, calls the collaboration service or the file and link helpers, and
 * turns their text result into JSON. The printing commands are appended after these, and every
 * command is then registered in order. The first rejected registration fails the whole build.
 */
#include "commandes/commandes_hote.hpp"

#include "commandes/base64.hpp"
#include "commandes/impression.hpp"

namespace kalumo::commandes {

namespace {

    using nlohmann::json;

    // The service's text is wrapped as a JSON string, not parsed, so the page receives it as a
    // single string value.
    Resultat<json> en_texte(Resultat<std::string> resultat)
    {
        if (!resultat)
            return echec(resultat.erreur());
        return json(std::move(resultat).valeur());
    }

    // Commands with nothing to return discard the success text and answer null; only an error text
    // is passed on.
    Resultat<json> en_rien(Resultat<std::string> const& resultat)
    {
        if (!resultat)
            return echec(resultat.erreur());
        return json(nullptr);
    }

    // A full snapshot: "snapshotGzip" (Base64 of the gzip of its text) when the page sends one, which
    // is far smaller for a big restaurant, else "snapshotJson"; the server reads either.
    Resultat<std::string> instantane(std::string_view commande, json const& a)
    {
        // Without "snapshotGzip", "snapshotJson" is returned as it is. With it, the Base64 is
        // decoded but the bytes stay gzip-compressed, since nothing here inflates them.
        auto gzip = a.find("snapshotGzip");
        if (gzip == a.end())
            return a.at("snapshotJson").get<std::string>();
        // Error texts name both the argument and the command, so the same failure reads
        // differently for demarrer_serveur_wifi and maj_snapshot_wifi.
        auto const prefixe = "Argument « snapshotGzip » de la commande « " + std::string(commande) + " » : ";
        if (!gzip->is_string())
            return echec(prefixe + "un texte est attendu.");
        auto octets = decoder_base64(gzip->get_ref<std::string const&>());
        if (!octets)
            return echec(prefixe + octets.erreur() + ".");
        return octets;
    }

} // namespace

Resultat<TableCommandes> construire_table_commandes(ContexteCommandes contexte)
{
    // Every lambda captures one shared context, which therefore outlives this call for as long as
    // the table keeps any command.
    auto const c = std::make_shared<ContexteCommandes>(std::move(contexte));
    using T = TypeArgument;
    std::vector<Commande> commandes {
        { "demarrer_serveur_wifi", { { "port", T::Port }, { "snapshotJson", T::Texte } },
            [c](json const& a) -> Resultat<json> {
                auto texte = instantane("demarrer_serveur_wifi", a);
                if (!texte)
                    return echec(texte.erreur());
                return en_texte(c->collaboration.demarrer(a.at("port").get<std::uint16_t>(), texte.valeur()));
            } },
        { "arreter_serveur_wifi", {}, [c](json const&) { return en_rien(c->collaboration.arreter()); } },
        { "etat_serveur_wifi", {}, [c](json const&) { return en_texte(c->collaboration.etat()); } },
        { "maj_snapshot_wifi", { { "snapshotJson", T::Texte } },
            [c](json const& a) -> Resultat<json> {
                auto texte = instantane("maj_snapshot_wifi", a);
                if (!texte)
                    return echec(texte.erreur());
                return en_texte(c->collaboration.maj_snapshot(texte.valeur()));
            } },
        { "publier_changements_wifi", { { "changementsJson", T::Texte } },
            [c](json const& a) {
                return en_texte(
                    c->collaboration.publier_changements(a.at("changementsJson").get<std::string>()));
            } },
        { "tirer_mutations_wifi", {},
            [c](json const&) { return en_texte(c->collaboration.tirer_mutations()); } },
        { "revoquer_session_wifi", { { "token", T::Texte } },
            [c](json const& a) {
                return en_rien(c->collaboration.revoquer_session(a.at("token").get<std::string>()));
            } },
        { "echanger_impressions_wifi", { { "resultatsJson", T::Texte } },
            [c](json const& a) {
                return en_texte(c->collaboration.echanger_impressions(a.at("resultatsJson").get<std::string>()));
            } },
        { "enregistrer_fichier_local",
            { { "dossierApp", T::Texte }, { "nomFichier", T::Texte }, { "contenuBase64", T::Texte },
                { "ouvrirApres", T::Booleen } },
            [c](json const& a) -> Resultat<json> {
                // The base folder is requested on each save, not fixed when the table is built.
                DemandeEnregistrement demande {
                    a.at("dossierApp").get<std::string>(),
                    a.at("nomFichier").get<std::string>(),
                    a.at("contenuBase64").get<std::string>(),
                    a.at("ouvrirApres").get<bool>(),
                };
                return en_texte(enregistrer_fichier_local(demande, c->dossier_de_base(), c->ouvreur));
            } },
        { "ouvrir_url_externe", { { "url", T::Texte } },
            [c](json const& a) -> Resultat<json> {
                // Only the opener's failure text is kept; a success answers null.
                auto ouvert = ouvrir_url_externe(a.at("url").get<std::string>(), c->ouvreur);
                if (!ouvert)
                    return echec(ouvert.erreur());
                return json(nullptr);
            } },
    };
    // The printing commands come after the host commands, so they are registered last.
    for (auto& commande : commandes_impression())
        commandes.push_back(std::move(commande));
    TableCommandes table;
    for (auto& commande : commandes) {
        // A refused registration aborts the build with its error, and no partial table is
        // returned.
        if (auto ajoutee = table.enregistrer(std::move(commande)); !ajoutee)
            return echec(ajoutee.erreur());
    }
    return table;
}

} // namespace kalumo::commandes
