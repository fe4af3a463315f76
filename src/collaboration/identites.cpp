// Collaborator identities: the session check, the salt and join routes, login and logout.

#include "collaboration/routes.hpp"
#include "plateforme/aleatoire.hpp"

#include <algorithm>

namespace kalumo::collaboration {

namespace {

// Lowercases the ASCII letters A to Z only, byte by byte. Bytes of multi-byte UTF-8 characters are
// all 0x80 or above and stay as they are, so "ÉLISE" becomes "Élise".
std::string minuscules(std::string texte)
{
    for (auto& c : texte)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return texte;
}

// Trims the six ASCII whitespace characters at both ends. Example: "  ab \n" gives debut 2 and fin
// 3, so substr(2, 2) = "ab". An empty or all-blank text makes both finds npos, so testing debut
// alone is enough to return an empty string.
std::string rognee(std::string texte)
{
    auto debut = texte.find_first_not_of(" \t\r\n\f\v");
    auto fin = texte.find_last_not_of(" \t\r\n\f\v");
    return debut == std::string::npos ? std::string() : texte.substr(debut, fin - debut + 1);
}

// Identifiers are compared in this form: " Marie " and "MARIE" both become "marie".
std::string minuscules_rognees(std::string texte)
{
    return minuscules(rognee(std::move(texte)));
}

// The caller passes an identifier already lowercased. The stored one is lowercased but not trimmed
// before the comparison. The first matching object wins, and the pointer stays valid only while
// etat.comptes is not resized.
json* compte_par_identifiant(EtatServeurWifi& etat, std::string const& identifiant)
{
    for (auto& compte : etat.comptes)
        if (compte.is_object() && minuscules(texte(compte, "identifiant")) == identifiant)
            return &compte;
    return nullptr;
}

// "premier_acces" when it is a boolean, else false; "a_mot_de_passe" when a password hash is there.
json vue_sel(json const& compte)
{
    return json {
        { "a_mot_de_passe", !texte(compte, "mot_de_passe_hash_hex").empty() },
        { "ok", true },
        { "premier_acces", vrai(compte, "premier_acces") },
        { "sel_hex", texte(compte, "sel_hex") },
    };
}

// A role missing, or not a string, falls back to "operateur". An explicit empty string is a
// string, so it is returned as "".
std::string role_de(json const& compte)
{
    auto role = texte(compte, "role");
    return role.empty() && !(compte.contains("role") && compte["role"].is_string()) ? "operateur" : role;
}

// A collaborator is any account but the owner's: the owner works on the main device and never logs in
// over the Wi-Fi.
bool est_collaborateur(json const& compte)
{
    // Compares the exact text, so an account without a role, or with any other role, counts as a
    // collaborator.
    return texte(compte, "role") != "proprietaire";
}

constexpr char const* MESSAGE_PROPRIETAIRE
    = "Le compte Propriétaire ne se connecte pas par le Wi-Fi : il travaille sur l'appareil maître.";

// An account's sessions beyond SESSIONS_PAR_COMPTE_MAX − 1 leave the list, the ended ones first, then
// the oldest, so that a new one fits.
void faire_place(EtatServeurWifi& etat, std::string const& compte_id, std::int64_t maintenant)
{
    // etat.sessions must be a JSON array: get_ref throws a type error otherwise.
    auto& sessions = etat.sessions.get_ref<json::array_t&>();
    auto du_compte = [&](json const& session) { return texte(session, "compte_id") == compte_id; };
    // Removes one session per turn while the account holds SESSIONS_PAR_COMPTE_MAX or more.
    // Example with a maximum of 5 and 6 sessions held: two removals, leaving 4 and room for the
    // session route_login pushes next.
    for (auto nombre = std::count_if(sessions.begin(), sessions.end(), du_compte);
         nombre >= static_cast<std::ptrdiff_t>(SESSIONS_PAR_COMPTE_MAX); --nombre) {
        // Sessions are appended in creation order, so the first match is the oldest one that
        // session_active reports as no longer active.
        auto finie = std::find_if(sessions.begin(), sessions.end(),
            [&](json const& session) { return du_compte(session) && !session_active(session, maintenant); });
        // When every session of the account is still active, the account's oldest session goes
        // instead.
        sessions.erase(finie != sessions.end() ? finie : std::find_if(sessions.begin(), sessions.end(), du_compte));
    }
}

// Rounds up to whole seconds, then, from a minute on, to whole minutes. Examples: 999 ms gives "1
// seconde", 1500 ms gives "2 secondes", 61000 ms is 61 s and gives "2 minutes".
std::string delai_en_francais(std::int64_t ms)
{
    auto secondes = (ms + 999) / 1000;
    if (secondes < 60)
        return std::to_string(secondes) + (secondes > 1 ? " secondes" : " seconde");
    auto minutes = (secondes + 59) / 60;
    return std::to_string(minutes) + (minutes > 1 ? " minutes" : " minute");
}

} // namespace

namespace {

// Reads the body of a request handed over without its parsed form.
template<typename Route>
http::Reponse avec_corps_lu(EtatServeurWifi& etat, http::Requete const& requete, Route route)
{
    // A body that corps_objet refuses is answered 400 with its error text, so only a parsed body
    // reaches the route.
    auto corps = corps_objet(requete.corps);
    if (!corps)
        return http::reponse_erreur(400, corps.erreur());
    return route(etat, requete, corps.valeur());
}

} // namespace

http::Reponse route_rejoindre(EtatServeurWifi& etat, http::Requete const& requete)
{
    // The lambda's three arguments select the overload that takes the parsed body, not this
    // function, so there is no recursion. The same holds for the two wrappers below.
    return avec_corps_lu(etat, requete, [](auto& e, auto const& r, json const& c) { return route_rejoindre(e, r, c); });
}

http::Reponse route_login(EtatServeurWifi& etat, http::Requete const& requete)
{
    return avec_corps_lu(etat, requete, [](auto& e, auto const& r, json const& c) { return route_login(e, r, c); });
}

http::Reponse route_mutate(EtatServeurWifi& etat, http::Requete const& requete)
{
    return avec_corps_lu(etat, requete, [](auto& e, auto const& r, json const& c) { return route_mutate(e, r, c); });
}

// Drops the salt and both hashes before an account is sent to a phone. The parameter is a copy, so
// the stored account keeps them. A non-object is returned unchanged.
json compte_visible(json compte)
{
    if (compte.is_object())
        for (auto const* cle : { "sel_hex", "pin_hash_hex", "mot_de_passe_hash_hex" })
            compte.erase(cle);
    return compte;
}

// An empty stored value never matches, so an account or session lacking a hash or token cannot be
// matched by an empty input. A length mismatch returns early, so the timing reveals only the
// length.
bool egalite_constante(std::string_view stockee, std::string_view fournie)
{
    if (stockee.empty() || stockee.size() != fournie.size())
        return false;
    unsigned char difference = 0;
    // ORs every byte's XOR into one value, so all bytes are visited whatever the position of the
    // first difference.
    for (std::size_t i = 0; i < stockee.size(); ++i)
        difference |= static_cast<unsigned char>(stockee[i] ^ fournie[i]);
    // The volatile read keeps the compiler from turning the loop into an early exit.
    volatile unsigned char resultat = difference;
    return resultat == 0;
}

// The checks run in order: token, revoked, 24-hour expiry, inactivity, account, active. The expiry
// and inactivity failures also set "revoquee", so later calls stop at the revoked check. Only a
// full success refreshes derniere_activite_ms.
std::variant<json, EchecSession> valider_session(EtatServeurWifi& etat, std::string const& jeton)
{
    if (jeton.empty())
        return EchecSession { 401, "Jeton de session manquant." };
    auto maintenant = etat.horloge();
    json* session = nullptr;
    // Scans every session by token. When tokens repeat, the first match wins, even if it is
    // revoked.
    for (auto& candidate : etat.sessions)
        if (egalite_constante(texte(candidate, "token"), jeton)) {
            session = &candidate;
            break;
        }
    if (!session)
        return EchecSession { 401, "Session inconnue ou expirée." };
    if (vrai(*session, "revoquee"))
        return EchecSession { 401, "Session révoquée par le Propriétaire." };
    // A missing expire_le_ms counts as 0, so the session is expired as soon as the clock is above
    // zero.
    auto expire = static_cast<std::int64_t>(entier_positif(*session, "expire_le_ms").value_or(0));
    if (expire < maintenant) {
        (*session)["revoquee"] = true;
        return EchecSession { 401, "Session expirée (durée maximale de 24 heures atteinte)." };
    }
    auto derniere = entier_positif(*session, "derniere_activite_ms");
    // A last activity later than now (clock set back) counts as zero inactivity. Without a last
    // activity, the whole clock value counts as inactivity.
    std::int64_t inactivite = derniere ? std::max<std::int64_t>(0, maintenant - static_cast<std::int64_t>(*derniere))
                                       : maintenant;
    if (inactivite > INACTIVITE_SESSION_MS) {
        (*session)["revoquee"] = true;
        return EchecSession { 401, "Session expirée après 5 minutes d'inactivité." };
    }
    auto compte_id = texte(*session, "compte_id");
    json const* compte = nullptr;
    for (auto const& candidat : etat.comptes)
        if (candidat.is_object() && texte(candidat, "id") == compte_id) {
            compte = &candidat;
            break;
        }
    // The owner's account is refused here even when its token is valid.
    if (!compte || !est_collaborateur(*compte))
        return EchecSession { 401, "Compte collaborateur introuvable." };
    if (!vrai(*compte, "actif")) {
        (*session)["revoquee"] = true;
        return EchecSession { 401, "Ce compte a été révoqué par le Propriétaire." };
    }
    (*session)["derniere_activite_ms"] = maintenant;
    // The account is copied into the result, so callers cannot alter etat.comptes through it.
    return *compte;
}

// Marks every not-yet-revoked session carrying this token. The result is true only when at least
// one session changed, and always false for an empty token.
bool revoquer_session(EtatServeurWifi& etat, std::string const& jeton)
{
    if (jeton.empty())
        return false;
    bool revoquee = false;
    for (auto& session : etat.sessions)
        if (egalite_constante(texte(session, "token"), jeton) && !vrai(session, "revoquee")) {
            session["revoquee"] = true;
            revoquee = true;
        }
    return revoquee;
}

http::Reponse route_salt(EtatServeurWifi& etat, http::Requete const& requete)
{
    // The query identifier gets the same trim and lowercase as at login.
    auto identifiant = minuscules_rognees(parametre(requete.requete, "identifiant"));
    auto const* compte = compte_par_identifiant(etat, identifiant);
    // Unknown identifier gives 404; the owner and an inactive account give 403. Only an active
    // collaborator gets its salt view.
    if (!compte)
        return http::reponse_erreur(404, "Identifiant collaborateur introuvable sur l'appareil maître.");
    if (!est_collaborateur(*compte))
        return http::reponse_erreur(403, MESSAGE_PROPRIETAIRE);
    if (!vrai(*compte, "actif"))
        return http::reponse_erreur(403, "Ce compte a été révoqué par le Propriétaire.");
    return http::reponse_json(200, vue_sel(*compte));
}

http::Reponse route_rejoindre(EtatServeurWifi& etat, http::Requete const& requete, json const& corps)
{
    // The code is trimmed but compared exactly, case included, with JSON equality. A stored code
    // that is not a string never matches.
    auto code = rognee(texte(corps, "code"));
    auto maintenant = etat.horloge();
    // The wait per client address is checked before any lookup, so a blocked device learns nothing
    // about codes.
    if (auto attente = etat.limiteur.attente_invitation_ms(requete.adresse_client, maintenant); attente > 0)
        return http::reponse_erreur(429,
            "Trop de codes d'invitation erronés depuis cet appareil. Réessayez dans " + delai_en_francais(attente)
                + ".");
    json* invitation = nullptr;
    for (auto& candidate : etat.invitations)
        if (candidate.is_object() && candidate.contains("code") && candidate["code"] == code) {
            invitation = &candidate;
            break;
        }
    // Only an unknown code counts as a wrong try. A used, cancelled or expired invitation is
    // refused without feeding the limiter.
    if (!invitation) {
        etat.limiteur.noter_invitation_erronee(requete.adresse_client, maintenant);
        return http::reponse_erreur(404, "Code d'invitation introuvable sur l'appareil maître.");
    }
    auto statut = texte(*invitation, "statut");
    if (statut == "consommee")
        return http::reponse_erreur(400, "Cette invitation a déjà été utilisée.");
    if (statut == "annulee")
        return http::reponse_erreur(400, "Cette invitation a été annulée.");
    auto expire = entier_positif(*invitation, "expire_le_ms");
    // A missing or zero expire_le_ms means the invitation never expires. The date is tested again
    // on each call, since "expiree" is not itself checked above.
    if (expire && *expire > 0 && static_cast<std::int64_t>(*expire) < maintenant) {
        (*invitation)["statut"] = "expiree";
        etat.invitations_maj = true;
        return http::reponse_erreur(
            400, "Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.");
    }
    auto collaborateur_id = texte(*invitation, "collaborateur_id");
    auto identifiant = minuscules(texte(*invitation, "identifiant"));
    json const* compte = nullptr;
    // The account is matched by collaborateur_id when the invitation carries one, or else by
    // lowercased identifier. The first account meeting either test, in etat.comptes order, wins.
    for (auto const& candidat : etat.comptes)
        if (candidat.is_object()
            && ((!collaborateur_id.empty() && texte(candidat, "id") == collaborateur_id)
                || minuscules(texte(candidat, "identifiant")) == identifiant)) {
            compte = &candidat;
            break;
        }
    if (!compte)
        return http::reponse_erreur(404, "Compte collaborateur associé introuvable.");
    if (!vrai(*compte, "actif"))
        return http::reponse_erreur(403, "Ce compte collaborateur a été révoqué.");
    (*invitation)["statut"] = "reservee";
    etat.invitations_maj = true;
    // The answer is the salt view plus identifiant, nom_complet and role.
    auto reponse = vue_sel(*compte);
    reponse["identifiant"] = texte(*compte, "identifiant");
    reponse["nom_complet"] = texte(*compte, "nom_complet");
    reponse["role"] = role_de(*compte);
    return http::reponse_json(200, reponse);
}

http::Reponse route_login(EtatServeurWifi& etat, http::Requete const& requete, json const& corps)
{
    auto identifiant = minuscules_rognees(texte(corps, "identifiant"));
    auto code_invite = rognee(texte(corps, "code_invite"));
    std::string appareil = "Appareil collaborateur";
    // A device_label that is not a string leaves the default label.
    if (corps.contains("device_label") && corps["device_label"].is_string()) {
        // The first 80 characters (code points, not bytes).
        auto const& libelle = corps["device_label"].get_ref<std::string const&>();
        std::size_t octets = 0, caracteres = 0;
        while (octets < libelle.size() && caracteres < 80) {
            // Each outer turn steps over one lead byte and its 10xxxxxx continuation bytes, so "é"
            // (2 bytes) counts as one character. A 100-letter ASCII label keeps 80 bytes.
            ++octets;
            while (octets < libelle.size() && (static_cast<unsigned char>(libelle[octets]) & 0xC0) == 0x80)
                ++octets;
            ++caracteres;
        }
        appareil = libelle.substr(0, octets);
    }
    auto maintenant = etat.horloge();

    auto const& adresse = requete.adresse_client;
    // The wait applies per identifier and per address before anything is checked. attente.motif
    // picks which of the two messages is sent.
    if (auto attente = etat.limiteur.attente(identifiant, adresse, maintenant); attente.ms > 0)
        return http::reponse_erreur(429,
            (attente.motif == LimiteurConnexions::Motif::adresse
                    ? "Trop de tentatives de connexion échouées depuis cet appareil. Réessayez dans "
                    : "Trop de tentatives de connexion échouées pour cet identifiant. Réessayez dans ")
                + delai_en_francais(attente.ms) + ".");

    auto* compte = compte_par_identifiant(etat, identifiant);
    if (!compte) {
        // An unknown identifier is recorded as a failure against an unknown account.
        etat.limiteur.noter_echec(identifiant, adresse, LimiteurConnexions::Compte::inconnu, maintenant);
        return http::reponse_erreur(401, "Identifiant introuvable sur l'appareil maître.");
    }
    // Refused before the PIN is looked at: the answer says nothing of it.
    if (!est_collaborateur(*compte))
        return http::reponse_erreur(403, MESSAGE_PROPRIETAIRE);
    if (!vrai(*compte, "actif"))
        return http::reponse_erreur(403, "Ce compte collaborateur a été révoqué par le Propriétaire.");
    // A stored PIN hash that is empty never matches (see egalite_constante), so such an account
    // cannot log in.
    if (!egalite_constante(texte(*compte, "pin_hash_hex"), texte(corps, "pin_hash_hex"))) {
        etat.limiteur.noter_echec(identifiant, adresse, LimiteurConnexions::Compte::existant, maintenant);
        return http::reponse_erreur(401, "Code PIN incorrect.");
    }
    auto mot_de_passe = texte(*compte, "mot_de_passe_hash_hex");
    // The password hash is checked only when the account has one.
    if (!mot_de_passe.empty() && !egalite_constante(mot_de_passe, texte(corps, "mot_de_passe_hash_hex"))) {
        etat.limiteur.noter_echec(identifiant, adresse, LimiteurConnexions::Compte::existant, maintenant);
        return http::reponse_erreur(401, "Mot de passe incorrect.");
    }
    // The limiter's counters are cleared only after both checks pass, and before the first-access
    // fields are validated.
    etat.limiteur.noter_succes(identifiant, adresse);
    if (vrai(*compte, "premier_acces")) {
        auto sel = texte(corps, "nouveau_sel_hex");
        auto pin = texte(corps, "nouveau_pin_hash_hex");
        auto mdp = texte(corps, "nouveau_mdp_hash_hex");
        // On first access, the new salt and both new hashes are required, each non-empty and at
        // most TAILLE_ID_MAX bytes. They replace the old ones in place and clear premier_acces.
        if (sel.empty() || pin.empty() || mdp.empty())
            return http::reponse_erreur(400,
                "Premier accès : vous devez définir votre nouveau mot de passe personnel (6+ caractères) et "
                "votre nouveau PIN à 6 chiffres.");
        if (sel.size() > TAILLE_ID_MAX || pin.size() > TAILLE_ID_MAX || mdp.size() > TAILLE_ID_MAX)
            return http::reponse_erreur(400, message_trop_long("Premier accès : sel ou empreinte"));
        (*compte)["sel_hex"] = sel;
        (*compte)["pin_hash_hex"] = pin;
        (*compte)["mot_de_passe_hash_hex"] = mdp;
        (*compte)["premier_acces"] = false;
        etat.comptes_maj = true;
    }
    // Every invitation whose code equals the trimmed code_invite is marked consumed, whatever its
    // current statut.
    if (!code_invite.empty()) {
        for (auto& invitation : etat.invitations)
            if (invitation.is_object() && invitation.contains("code") && invitation["code"] == code_invite) {
                invitation["statut"] = "consommee";
                etat.invitations_maj = true;
            }
    }
    auto jeton = plateforme::hex_aleatoire(32);
    // When no random token can be made, the answer is 500 and no session is created. First-access
    // changes made above stay in memory.
    if (!jeton)
        return http::reponse_erreur(500, jeton.erreur());
    // Room is made before the push, so the account's session count never passes
    // SESSIONS_PAR_COMPTE_MAX.
    faire_place(etat, texte(*compte, "id"), maintenant);
    etat.sessions.push_back(json {
        { "token", jeton.valeur() },
        { "compte_id", texte(*compte, "id") },
        { "identifiant", texte(*compte, "identifiant") },
        { "nom_complet", texte(*compte, "nom_complet") },
        { "role", role_de(*compte) },
        { "device_label", appareil },
        { "cree_le_ms", maintenant },
        { "derniere_activite_ms", maintenant },
        { "expire_le_ms", maintenant + DUREE_SESSION_MS },
        { "revoquee", false },
    });
    demander_ecriture(etat);
    // The answer carries the account without its secrets, the current revision and structure, and
    // the new token.
    return http::reponse_json(200,
        json {
            { "compte", compte_visible(*compte) },
            { "ok", true },
            { "revision", etat.revision },
            { "structure", etat.structure },
            { "token", jeton.valeur() },
        });
}

http::Reponse route_logout(EtatServeurWifi& etat, http::Requete const& requete)
{
    // Only a session really ended is saved: a logout that changes nothing writes nothing.
    if (revoquer_session(etat, requete.jeton))
        demander_ecriture(etat);
    return http::reponse_json(200, json { { "ok", true } });
}

// A compte_qui_ecrit turns a session failure into its error reply and refuses read-only accounts
// with 403.
std::variant<json, http::Reponse> compte_qui_ecrit(EtatServeurWifi& etat, std::string const& jeton)
{
    auto session = valider_session(etat, jeton);
    if (auto const* refus = std::get_if<EchecSession>(&session))
        return http::reponse_erreur(refus->code, refus->message);
    auto& compte = std::get<json>(session);
    // An account whose role is missing or not a string is refused here, although role_de would
    // call it "operateur".
    if (!compte.contains("role") || !compte["role"].is_string() || compte["role"] == "lecteur")
        return http::reponse_erreur(403, "Rôle Lecteur : accès strictement en lecture seule.");
    // Moves the account out of the variant so it is not copied again.
    return std::move(compte);
}

// Walks "a=1&b=2" one piece at a time; the first piece whose raw name equals nom wins. A name
// without '=' gives "", and an absent name gives "". Only the value is percent-decoded: "a%20b"
// becomes "a b".
std::string parametre(std::string_view requete, std::string_view nom)
{
    while (true) {
        auto esperluette = requete.find('&');
        auto partie = requete.substr(0, esperluette);
        auto egal = partie.find('=');
        if (partie.substr(0, egal) == nom)
            return egal == std::string_view::npos ? std::string() : http::decoder_pourcent(partie.substr(egal + 1));
        if (esperluette == std::string_view::npos)
            return {};
        requete.remove_prefix(esperluette + 1);
    }
}

} // namespace kalumo::collaboration
