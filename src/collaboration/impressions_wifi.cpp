// Receipts asked by phones: the request route, its state route and the main device's exchange.

#include "collaboration/routes.hpp"

#include <algorithm>

namespace kalumo::collaboration {

// Tests byte by byte, so any byte of a multi-byte UTF-8 character makes the id invalid.
bool est_id_impression(std::string const& id)
{
    if (id.empty() || id.size() > TAILLE_ID_MAX)
        return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.'
            || c == '_' || c == ':' || c == '-';
    });
}

namespace {

    // attente breaks out to the shared return, so any value outside the three enumerators also
    // reads "attente".
    char const* nom_etat(EtatImpression etat)
    {
        switch (etat) {
        case EtatImpression::imprime:
            return "imprime";
        case EtatImpression::echec:
            return "echec";
        case EtatImpression::attente:
            break;
        }
        return "attente";
    }

    // imprimante and erreur appear in the view only when they are non-empty.
    json vue_demande(DemandeImpression const& d)
    {
        json vue { { "demande_id", d.id }, { "etat", nom_etat(d.etat) }, { "ok", true } };
        if (!d.imprimante.empty())
            vue["imprimante"] = d.imprimante;
        if (!d.erreur.empty())
            vue["erreur"] = d.erreur;
        return vue;
    }

    // The pointer refers into the deque and stays valid only until limiter erases entries.
    DemandeImpression* trouver(FileImpressions& file, std::string const& id)
    {
        auto it = std::find_if(file.demandes.begin(), file.demandes.end(),
            [&](DemandeImpression const& d) { return d.id == id; });
        return it == file.demandes.end() ? nullptr : &*it;
    }

    // Requests the main device did not take in time fail; the sessions' counts forget what is past the
    // minute.
    void faire_le_menage(FileImpressions& file, std::int64_t maintenant)
    {
        for (auto& d : file.demandes)
            if (d.etat == EtatImpression::attente && maintenant - d.le_ms > DELAI_IMPRESSION_MS) {
                d.etat = EtatImpression::echec;
                d.erreur = MESSAGE_IMPRESSION_NON_PRISE;
            }
        for (auto it = file.recentes.begin(); it != file.recentes.end();) {
            auto& instants = it->second;
            while (!instants.empty() && maintenant - instants.front() >= FENETRE_IMPRESSIONS_MS)
                instants.pop_front();
            it = instants.empty() ? file.recentes.erase(it) : std::next(it);
        }
    }

    // Keeps at most IMPRESSIONS_RETENUES_MAX requests, forgetting the oldest answered ones first.
    void limiter(FileImpressions& file)
    {
        // Pending requests are erased, oldest first, only when no answered one is left to drop.
        while (file.demandes.size() > IMPRESSIONS_RETENUES_MAX) {
            auto repondue = std::find_if(file.demandes.begin(), file.demandes.end(),
                [](DemandeImpression const& d) { return d.etat != EtatImpression::attente; });
            file.demandes.erase(repondue != file.demandes.end() ? repondue : file.demandes.begin());
        }
    }

    std::string borne(std::string texte)
    {
        if (texte.size() <= TEXTE_IMPRESSION_MAX)
            return texte;
        // Cut on a character's first byte, so that the text stays UTF-8.
        auto fin = TEXTE_IMPRESSION_MAX;
        // Starts at the first dropped byte and steps back over continuation bytes. Example: a
        // 2-byte character at bytes 511 and 512 makes texte[512] a continuation byte, so fin is
        // 511 and 511 bytes are kept.
        while (fin > 0 && (static_cast<unsigned char>(texte[fin]) & 0xC0) == 0x80)
            --fin;
        texte.resize(fin);
        return texte;
    }

} // namespace

http::Reponse route_impression(EtatServeurWifi& etat, http::Requete const& requete, json const& demande)
{
    // A receipt opens the cash drawer: a read-only account asks for none.
    auto session = compte_qui_ecrit(etat, requete.jeton);
    if (auto const* refus = std::get_if<http::Reponse>(&session))
        return *refus;
    auto const& compte = std::get<json>(session);

    struct Champ {
        char const* cle;
        char const* message;
    };
    constexpr Champ champs[] = {
        { "demande_id", "Identifiant de la demande d'impression manquant ou invalide." },
        { "commande", "Commande du reçu manquante ou invalide." },
        { "paiement", "Paiement du reçu manquant ou invalide." },
    };
    // The first of the three fields that is missing or invalid gives its own 400 message.
    for (auto const& champ : champs)
        if (!est_id_impression(texte(demande, champ.cle)))
            return http::reponse_erreur(400, champ.message);
    auto id = texte(demande, "demande_id");
    auto compte_id = texte(compte, "id");

    auto& file = etat.impressions;
    auto maintenant = etat.horloge();
    // Cleanup runs before the lookup, so a repeated request sees a timeout that is already due.
    faire_le_menage(file, maintenant);
    // The same request again (an answer lost on the way): its state, and nothing more.
    if (auto const* connue = trouver(file, id)) {
        // Ids are shared by all accounts. A repeat is accepted only with the same account, order
        // and payment, and it does not count against the rate or queue limits.
        if (connue->compte_id != compte_id || connue->commande != texte(demande, "commande")
            || connue->paiement != texte(demande, "paiement"))
            return http::reponse_erreur(409, "Identifiant de demande d'impression déjà utilisé.");
        return http::reponse_json(200, vue_demande(*connue));
    }
    // Counts are kept per session token, not per account. operator[] creates the entry, and
    // faire_le_menage removes it once it is empty.
    auto& recentes = file.recentes[requete.jeton];
    if (recentes.size() >= IMPRESSIONS_PAR_MINUTE)
        return http::reponse_erreur(429, MESSAGE_TROP_D_IMPRESSIONS);
    auto en_attente = std::count_if(file.demandes.begin(), file.demandes.end(),
        [](DemandeImpression const& d) { return d.etat == EtatImpression::attente; });
    // This cap counts pending requests from all phones together.
    if (static_cast<std::size_t>(en_attente) >= IMPRESSIONS_EN_ATTENTE_MAX)
        return http::reponse_erreur(503, MESSAGE_FILE_IMPRESSIONS_PLEINE);

    // The instant is recorded only after every check has passed, so refused requests do not count
    // against the phone.
    recentes.push_back(maintenant);
    DemandeImpression nouvelle;
    nouvelle.id = id;
    nouvelle.commande = texte(demande, "commande");
    nouvelle.paiement = texte(demande, "paiement");
    nouvelle.compte_id = compte_id;
    nouvelle.utilisateur = texte(compte, "identifiant");
    nouvelle.le_ms = maintenant;
    file.demandes.push_back(std::move(nouvelle));
    limiter(file);
    return http::reponse_json(202, vue_demande(file.demandes.back()));
}

http::Reponse route_etat_impression(EtatServeurWifi& etat, http::Requete const& requete)
{
    // Any valid session, read-only included, may read a request's state.
    auto session = valider_session(etat, requete.jeton);
    if (auto const* refus = std::get_if<EchecSession>(&session))
        return http::reponse_erreur(refus->code, refus->message);
    auto id = parametre(requete.requete, "demande");
    if (!est_id_impression(id))
        return http::reponse_erreur(400, "Identifiant de la demande d'impression manquant ou invalide.");
    faire_le_menage(etat.impressions, etat.horloge());
    auto const* demande = trouver(etat.impressions, id);
    // Another account's request is as unknown as a forgotten one.
    if (!demande || demande->compte_id != texte(std::get<json>(session), "id"))
        return http::reponse_erreur(404, MESSAGE_IMPRESSION_INCONNUE);
    return http::reponse_json(200, vue_demande(*demande));
}

// Non-object results and unknown ids are skipped. A result overwrites whatever state the request
// had, a timeout included. A failure without text gets a default message.
std::string echanger_impressions(EtatServeurWifi& etat, json const& resultats)
{
    auto& file = etat.impressions;
    if (resultats.is_array())
        for (auto const& resultat : resultats) {
            if (!resultat.is_object())
                continue;
            auto* demande = trouver(file, texte(resultat, "demande_id"));
            if (!demande)
                continue;
            demande->etat = vrai(resultat, "ok") ? EtatImpression::imprime : EtatImpression::echec;
            demande->imprimante = borne(texte(resultat, "imprimante"));
            demande->erreur
                = demande->etat == EtatImpression::echec ? borne(texte(resultat, "erreur")) : std::string();
            if (demande->etat == EtatImpression::echec && demande->erreur.empty())
                demande->erreur = "Reçu non imprimé sur l'appareil maître.";
        }
    // Results are applied before the cleanup, so a result that arrives in time wins over a timeout
    // falling due at this exchange.
    faire_le_menage(file, etat.horloge());
    json demandes = json::array();
    // Pending requests stay in the queue and are sent again at every exchange until a result or
    // the deadline ends them.
    for (auto const& d : file.demandes)
        if (d.etat == EtatImpression::attente)
            demandes.push_back(json { { "commande", d.commande }, { "demande_id", d.id },
                { "paiement", d.paiement }, { "utilisateur", d.utilisateur } });
    return http::json_compact(json { { "demandes", std::move(demandes) } });
}

} // namespace kalumo::collaboration
