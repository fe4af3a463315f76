// Identities: session checks, salt, invitations, login (first access, rate limit) and logout.

#include "fixtures.hpp"

#include <gtest/gtest.h>

using namespace kalumo::collaboration;
using namespace essai;

// egalite_constante is true only when both strings are non-empty and identical; a one-character
// difference or a longer second string both give false.
TEST(Identites, EgaliteConstante)
{
    EXPECT_TRUE(egalite_constante("abc", "abc"));
    EXPECT_FALSE(egalite_constante("abc", "abd"));
    EXPECT_FALSE(egalite_constante("abc", "abcd"));
    // Two empty strings still compare unequal, so an empty stored hash can never be matched by an
    // empty value sent by a client.
    EXPECT_FALSE(egalite_constante("", ""));
    EXPECT_FALSE(egalite_constante("", "x"));
}

TEST(Identites, SelParIdentifiant)
{
    // EtatEssai gives each test its own server state in etat and a clock in horloge; the accounts
    // caissier2, gerant, nouveau and parti used below all come from it.
    EtatEssai e;
    struct Cas {
        char const* requete;
        int code;
        char const* attendu;
    } cas[] = {
        { "identifiant=caissier2", 200, R"({"a_mot_de_passe":true,"ok":true,"premier_acces":false,"sel_hex":"5e1"})" },
        { "x=1&identifiant=+CAISSIER2%20", 200, R"({"a_mot_de_passe":true,"ok":true,"premier_acces":false,"sel_hex":"5e1"})" },
        { "identifiant=nouveau", 200, R"({"a_mot_de_passe":false,"ok":true,"premier_acces":true,"sel_hex":"5e3"})" },
        { "identifiant=parti", 403, R"({"erreur":"Ce compte a été révoqué par le Propriétaire.","ok":false})" },
        { "identifiant=inconnu", 404,
            R"({"erreur":"Identifiant collaborateur introuvable sur l'appareil maître.","ok":false})" },
        { "", 404, R"({"erreur":"Identifiant collaborateur introuvable sur l'appareil maître.","ok":false})" },
    };
    // Each case builds a fresh Requete with only the query string set; the empty query ends in the
    // same 404 as an unknown identifier.
    for (auto const& c : cas) {
        kalumo::http::Requete r;
        r.requete = c.requete;
        auto reponse = route_salt(e.etat, r);
        EXPECT_EQ(reponse.code, c.code) << c.requete;
        EXPECT_EQ(reponse.corps, c.attendu) << c.requete;
    }
}

// The cases fix the order of refusals: unknown identifier (401), then revoked account (403, before
// any PIN check), then PIN, then password, then a first-access account sent without its new
// credentials (400).
TEST(Identites, ConnexionEtOrdreDesRefus)
{
    EtatEssai e;
    struct Cas {
        json corps;
        int code;
        char const* erreur;
    } cas[] = {
        { { { "identifiant", "inconnu" }, { "pin_hash_hex", "aaaa" } }, 401, "Identifiant introuvable sur l'appareil maître." },
        { { { "identifiant", "parti" }, { "pin_hash_hex", "eeee" } }, 403,
            "Ce compte collaborateur a été révoqué par le Propriétaire." },
        { { { "identifiant", "caissier2" }, { "pin_hash_hex", "zzzz" }, { "mot_de_passe_hash_hex", "bbbb" } }, 401,
            "Code PIN incorrect." },
        { { { "identifiant", "caissier2" }, { "pin_hash_hex", "aaaa" } }, 401, "Mot de passe incorrect." },
        { { { "identifiant", "nouveau" }, { "pin_hash_hex", "dddd" } }, 400,
            "Premier accès : vous devez définir votre nouveau mot de passe personnel (6+ caractères) et votre nouveau "
            "PIN à 6 chiffres." },
    };
    for (auto const& c : cas) {
        auto r = route_login(e.etat, requete_json(c.corps));
        EXPECT_EQ(r.code, c.code) << c.corps;
        EXPECT_EQ(corps(r)["erreur"], c.erreur) << c.corps;
    }
    // No refused attempt may leave a session behind.
    EXPECT_TRUE(e.etat.sessions.empty());
    EXPECT_EQ(e.etat.comptes[2]["pin_hash_hex"], "dddd"); // refused first access changes nothing
    // comptes_maj stays false because no refused case changed an account.
    EXPECT_FALSE(e.etat.comptes_maj);

    // Capitals and spaces around the identifier; a password-less account ignores the password sent.
    auto r = route_login(e.etat,
        requete_json({ { "identifiant", "  CAISSIER2 " }, { "pin_hash_hex", "aaaa" }, { "mot_de_passe_hash_hex", "bbbb" },
            { "device_label", std::string(100, 'x') } }));
    // ASSERT stops the test here, since every following line reads the token and session of this
    // login.
    ASSERT_EQ(r.code, 200) << r.corps;
    auto reponse = corps(r);
    // 64 lowercase hex characters, which is 32 bytes written as hex.
    EXPECT_EQ(reponse["token"].get<std::string>().size(), 64u);
    EXPECT_EQ(reponse["token"].get<std::string>().find_first_not_of("0123456789abcdef"), std::string::npos);
    // The account returned to the phone never carries the salt, the PIN hash or the password hash.
    EXPECT_FALSE(reponse["compte"].contains("pin_hash_hex"));
    EXPECT_FALSE(reponse["compte"].contains("sel_hex"));
    EXPECT_FALSE(reponse["compte"].contains("mot_de_passe_hash_hex"));
    EXPECT_EQ(reponse["compte"]["nom_complet"], "Awa Diallo");
    auto const& session = e.etat.sessions.back();
    // The 100-character device_label is cut to 80 characters when stored in the session.
    EXPECT_EQ(session["device_label"], std::string(80, 'x'));
    // The hard limit is 86,400,000 ms after login, which is 24 hours on the test clock.
    EXPECT_EQ(session["expire_le_ms"], *e.horloge + 86'400'000);
    EXPECT_EQ(session["role"], "operateur");
    EXPECT_EQ(connecter(e.etat, "gerant", "cccc", "n'importe quoi").size(), 64u);
    // Two logins with the same credentials give different tokens, so a token is never derived from
    // the credentials alone.
    EXPECT_NE(connecter(e.etat, "gerant", "cccc"), connecter(e.etat, "gerant", "cccc"));
}

TEST(Identites, PremierAcces)
{
    EtatEssai e;
    // The first-access login sends the old PIN hash dddd together with a new salt, PIN hash and
    // password hash.
    auto r = route_login(e.etat,
        requete_json({ { "identifiant", "nouveau" }, { "pin_hash_hex", "dddd" }, { "nouveau_sel_hex", "5e9" },
            { "nouveau_pin_hash_hex", "9999" }, { "nouveau_mdp_hash_hex", "8888" } }));
    ASSERT_EQ(r.code, 200) << r.corps;
    EXPECT_EQ(corps(r)["compte"]["premier_acces"], false);
    // The returned account has no role value (null), while the session itself records "operateur".
    EXPECT_EQ(corps(r)["compte"]["role"], nullptr);
    EXPECT_EQ(e.etat.sessions.back()["role"], "operateur");
    // comptes_maj is set because the stored account was rewritten.
    EXPECT_TRUE(e.etat.comptes_maj);
    auto const& compte = e.etat.comptes[2];
    EXPECT_EQ(compte["sel_hex"], "5e9");
    EXPECT_EQ(compte["pin_hash_hex"], "9999");
    EXPECT_EQ(compte["mot_de_passe_hash_hex"], "8888");
    // The old PIN no longer opens the account; the new one with the new password does.
    EXPECT_EQ(route_login(e.etat, requete_json({ { "identifiant", "nouveau" }, { "pin_hash_hex", "dddd" } })).code, 401);
    // The new PIN 9999 with the new password 8888 opens a session.
    connecter(e.etat, "nouveau", "9999", "8888");
}

TEST(Identites, VerificationDeSessionDansLOrdre)
{
    EtatEssai e;
    // An empty token is reported as missing, before any lookup.
    EXPECT_EQ(std::get<EchecSession>(valider_session(e.etat, "")).message, "Jeton de session manquant.");
    // A well-formed 64-character token that was never issued is reported as unknown or expired.
    EXPECT_EQ(std::get<EchecSession>(valider_session(e.etat, std::string(64, 'a'))).message,
        "Session inconnue ou expirée.");

    auto jeton = connecter(e.etat, "gerant", "cccc");
    e.avancer_ms(299'000);
    ASSERT_TRUE(std::holds_alternative<json>(valider_session(e.etat, jeton))); // restarts the 5 minutes
    // Exactly 300,000 ms after the last use is still accepted, so the inactivity limit is only
    // crossed past 300,000 ms.
    e.avancer_ms(300'000);
    ASSERT_TRUE(std::holds_alternative<json>(valider_session(e.etat, jeton)));
    // 300,001 ms without use crosses the 5-minute limit.
    e.avancer_ms(300'001);
    auto inactif = valider_session(e.etat, jeton);
    EXPECT_EQ(std::get<EchecSession>(inactif).code, 401);
    EXPECT_EQ(std::get<EchecSession>(inactif).message, "Session expirée après 5 minutes d'inactivité.");
    // The idle-expired session is still found on the next check but marked ended, so the message
    // is the revocation one rather than "unknown".
    EXPECT_EQ(std::get<EchecSession>(valider_session(e.etat, jeton)).message, "Session révoquée par le Propriétaire.");

    // 24 hours in all, even when used a minute before.
    auto longue = connecter(e.etat, "gerant", "cccc");
    // 360 steps of 240,000 ms (4 minutes, under the idle limit) add up to 86,400,000 ms: the
    // session is still valid at exactly 24 hours.
    for (int minute = 0; minute < 24 * 60; minute += 4) {
        e.avancer_ms(240'000);
        ASSERT_TRUE(std::holds_alternative<json>(valider_session(e.etat, longue))) << minute;
    }
    // One more minute passes the 24-hour cap even though the last use was only 4 minutes before.
    e.avancer_ms(60'000);
    EXPECT_EQ(std::get<EchecSession>(valider_session(e.etat, longue)).message,
        "Session expirée (durée maximale de 24 heures atteinte).");

    // The account itself is reread at each check.
    auto revoque = connecter(e.etat, "gerant", "cccc");
    // Deactivating the account after login refuses its existing session at once, with no logout
    // needed.
    e.etat.comptes[1]["actif"] = false;
    EXPECT_EQ(std::get<EchecSession>(valider_session(e.etat, revoque)).message,
        "Ce compte a été révoqué par le Propriétaire.");
    e.etat.comptes[1]["actif"] = true;
    auto orphelin = connecter(e.etat, "gerant", "cccc");
    // Removing the account at index 1 (gerant) leaves a session whose account no longer exists.
    e.etat.comptes.erase(1);
    EXPECT_EQ(std::get<EchecSession>(valider_session(e.etat, orphelin)).message, "Compte collaborateur introuvable.");
}

TEST(Identites, InvitationsEtLeursEtats)
{
    EtatEssai e;
    // Expiry times below are set relative to the test clock's current value.
    auto maintenant = *e.horloge;
    // The invitation's own identifiant field is not what is returned: 222222 says GERANT but the
    // answer is the account's "gerant". 333333 and 444444 have not expired yet, so their status
    // alone is refused. 666666 and 777777 have no expiry at all and are not refused as expired.
    e.etat.invitations = json::array({
        { { "code", "111111" }, { "collaborateur_id", "c1" }, { "identifiant", "caissier2" }, { "statut", "active" },
            { "expire_le_ms", maintenant + 900'000 } },
        { { "code", "222222" }, { "collaborateur_id", "x" }, { "identifiant", "GERANT" }, { "statut", "reservee" },
            { "expire_le_ms", maintenant + 900'000 } },
        { { "code", "333333" }, { "collaborateur_id", "c1" }, { "statut", "consommee" }, { "expire_le_ms", maintenant + 1 } },
        { { "code", "444444" }, { "collaborateur_id", "c1" }, { "statut", "annulee" }, { "expire_le_ms", maintenant + 1 } },
        { { "code", "555555" }, { "collaborateur_id", "c1" }, { "statut", "active" }, { "expire_le_ms", maintenant - 1000 } },
        { { "code", "666666" }, { "collaborateur_id", "zz" }, { "identifiant", "personne" }, { "statut", "active" } },
        { { "code", "777777" }, { "collaborateur_id", "c4" }, { "statut", "active" } },
    });
    struct Cas {
        char const* code;
        int code_http;
        char const* erreur;
    } cas[] = {
        { "999999", 404, "Code d'invitation introuvable sur l'appareil maître." },
        { "333333", 400, "Cette invitation a déjà été utilisée." },
        { "444444", 400, "Cette invitation a été annulée." },
        { "555555", 400, "Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire." },
        { "555555", 400, "Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire." },
        { "666666", 404, "Compte collaborateur associé introuvable." },
        { "777777", 403, "Ce compte collaborateur a été révoqué." },
    };
    for (auto const& c : cas) {
        auto r = route_rejoindre(e.etat, requete_json({ { "code", c.code } }));
        EXPECT_EQ(r.code, c.code_http) << c.code;
        EXPECT_EQ(corps(r)["erreur"], c.erreur) << c.code;
    }
    // The expired invitation (1000 ms in the past) has its status rewritten to "expiree", which
    // sets invitations_maj.
    EXPECT_EQ(e.etat.invitations[4]["statut"], "expiree");
    EXPECT_TRUE(e.etat.invitations_maj);

    // Spaces around the code are trimmed before lookup.
    auto r = route_rejoindre(e.etat, requete_json({ { "code", " 111111 " }, { "device_label", "tel" } }));
    // The identifier and role come from the account the invitation names (c1), not from the
    // invitation; keys appear in sorted order.
    EXPECT_EQ(r.corps,
        R"({"a_mot_de_passe":true,"identifiant":"Caissier2","nom_complet":"Awa Diallo","ok":true,"premier_acces":false,"role":"operateur","sel_hex":"5e1"})");
    // Presenting an active code moves it to "reservee" rather than consuming it.
    EXPECT_EQ(e.etat.invitations[0]["statut"], "reservee");
    EXPECT_EQ(route_rejoindre(e.etat, requete_json({ { "code", "111111" } })).code, 200); // presented again
    EXPECT_EQ(corps(route_rejoindre(e.etat, requete_json({ { "code", "222222" } })))["identifiant"], "gerant");
    // Joining only describes the account; no session is opened.
    EXPECT_TRUE(e.etat.sessions.empty());

    // A login with the code consumes it; a login with an already consumed code still succeeds.
    route_login(e.etat,
        requete_json({ { "identifiant", "caissier2" }, { "pin_hash_hex", "aaaa" }, { "mot_de_passe_hash_hex", "bbbb" },
            { "code_invite", "111111" } }));
    // Logging in with code_invite moves the reserved invitation to "consommee".
    EXPECT_EQ(e.etat.invitations[0]["statut"], "consommee");
    auto encore = route_login(e.etat,
        requete_json({ { "identifiant", "caissier2" }, { "pin_hash_hex", "aaaa" }, { "mot_de_passe_hash_hex", "bbbb" },
            { "code_invite", "333333" } }));
    // An already consumed code_invite does not make an otherwise valid login fail.
    EXPECT_EQ(encore.code, 200);
    // A body that is a JSON string rather than an object is answered like an unknown code.
    EXPECT_EQ(route_rejoindre(e.etat, requete_json(json("pas un objet"))).code, 404);
}

TEST(Identites, DeconnexionEtRevocation)
{
    EtatEssai e;
    auto un = connecter(e.etat, "gerant", "cccc");
    auto deux = connecter(e.etat, "gerant", "cccc");
    kalumo::http::Requete sortie;
    sortie.jeton = un;
    // Logout ends only the session whose token is in the request; the other session of the same
    // account stays valid.
    EXPECT_EQ(route_logout(e.etat, sortie).corps, R"({"ok":true})");
    EXPECT_EQ(std::get<EchecSession>(valider_session(e.etat, un)).message, "Session révoquée par le Propriétaire.");
    EXPECT_TRUE(std::holds_alternative<json>(valider_session(e.etat, deux)));
    EXPECT_EQ(route_logout(e.etat, {}).code, 200); // never fails
    revoquer_session(e.etat, deux);
    EXPECT_EQ(std::get<EchecSession>(valider_session(e.etat, deux)).message, "Session révoquée par le Propriétaire.");
    // With both sessions ended, sessions_actives finds none at the current time.
    EXPECT_EQ(sessions_actives(e.etat, *e.horloge).size(), 0u);
}

TEST(Identites, TentativesLimitees)
{
    EtatEssai e;
    // Each attempt sends the correct password bbbb, so only the PIN decides the outcome.
    auto essai_pin = [&](char const* pin) {
        return route_login(e.etat,
            requete_json({ { "identifiant", "caissier2" }, { "pin_hash_hex", pin }, { "mot_de_passe_hash_hex", "bbbb" } }));
    };
    // Five wrong PINs, each answered 401, trigger the first block.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(essai_pin("0000").code, 401) << i;
    auto bloque = essai_pin("aaaa"); // even the right PIN is refused while blocked
    EXPECT_EQ(bloque.code, 429);
    EXPECT_EQ(kalumo::http::raison(429), "Too Many Requests");
    EXPECT_EQ(corps(bloque)["erreur"],
        "Trop de tentatives de connexion échouées pour cet identifiant. Réessayez dans 1 minute.");
    // Another identifier is not affected.
    EXPECT_EQ(connecter(e.etat, "gerant", "cccc").size(), 64u);

    // After 59,500 ms the remaining 500 ms is shown rounded up to "1 seconde".
    e.avancer_ms(59'500);
    EXPECT_EQ(corps(essai_pin("aaaa"))["erreur"],
        "Trop de tentatives de connexion échouées pour cet identifiant. Réessayez dans 1 seconde.");
    // At exactly 60,000 ms the block lifts.
    e.avancer_ms(500);
    // Each new failure doubles the wait: 2, 4, 8 minutes… up to 15.
    std::int64_t attentes[] = { 120'000, 240'000, 480'000, 900'000, 900'000 };
    char const* messages[] = { "2 minutes", "4 minutes", "8 minutes", "15 minutes", "15 minutes" };
    // After the first block, a single new failure blocks again, so the failure count is not reset
    // when a block ends. For i = 0 the failure blocks for 120,000 ms: at 119,999 ms the account is
    // still refused, and at 120,000 ms the loop goes on.
    for (std::size_t i = 0; i < std::size(attentes); ++i) {
        EXPECT_EQ(essai_pin("0000").code, 401);
        EXPECT_EQ(corps(essai_pin("aaaa"))["erreur"],
            std::string("Trop de tentatives de connexion échouées pour cet identifiant. Réessayez dans ") + messages[i]
                + ".");
        e.avancer_ms(attentes[i] - 1);
        EXPECT_EQ(essai_pin("aaaa").code, 429);
        e.avancer_ms(1);
    }
    // A success resets the count: five new failures are needed to block again.
    EXPECT_EQ(essai_pin("aaaa").code, 200);
    // Four failures after a success stay under the five needed to block.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(essai_pin("0000").code, 401);
    EXPECT_EQ(essai_pin("aaaa").code, 200);
    // Unknown identifiers are counted too.
    for (int i = 0; i < 5; ++i)
        route_login(e.etat, requete_json({ { "identifiant", "fantome" } }));
    // The five failures on "fantome" also block "FANTOME", so counting ignores case.
    EXPECT_EQ(route_login(e.etat, requete_json({ { "identifiant", "FANTOME" } })).code, 429);
}

namespace {

// The empty default password is still sent, as an empty mot_de_passe_hash_hex.
kalumo::http::Reponse login_depuis(EtatServeurWifi& etat, std::string const& adresse, std::string const& identifiant,
    std::string const& pin, std::string const& mdp = {})
{
    auto r = requete_json({ { "identifiant", identifiant }, { "pin_hash_hex", pin }, { "mot_de_passe_hash_hex", mdp } });
    r.adresse_client = adresse;
    return route_login(etat, r);
}

std::string adresse_numero(std::size_t i)
{
    return "10." + std::to_string(i / 65536 % 256) + "." + std::to_string(i / 256 % 256) + "." + std::to_string(i % 256);
}

} // namespace

TEST(Identites, CollegueSurUnAppareilSainMalgreLeBlocage)
{
    EtatEssai e;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(login_depuis(e.etat, "192.168.1.66", "caissier2", "0000", "bbbb").code, 401);
    // The device that made the block stays out, even with the right PIN.
    EXPECT_EQ(login_depuis(e.etat, "192.168.1.66", "caissier2", "aaaa", "bbbb").code, 429);
    // The colleague's own phone, which never failed, still gets in.
    EXPECT_EQ(login_depuis(e.etat, "192.168.1.20", "caissier2", "aaaa", "bbbb").code, 200);
    // The other device's success does not lift the block on 192.168.1.66.
    EXPECT_EQ(login_depuis(e.etat, "192.168.1.66", "caissier2", "aaaa", "bbbb").code, 429);
    // Another device has its own budget on the identifier.
    for (int i = 0; i < ECHECS_AVANT_BLOCAGE - 1; ++i)
        EXPECT_EQ(login_depuis(e.etat, "192.168.1.30", "caissier2", "0000", "bbbb").code, 401);
    // ECHECS_AVANT_BLOCAGE - 1 failures from a new address stay under its own limit, so its
    // correct PIN passes.
    EXPECT_EQ(login_depuis(e.etat, "192.168.1.30", "caissier2", "aaaa", "bbbb").code, 200);

    // One device trying many identifiers is blocked for all of them.
    for (int i = 0; i < ECHECS_ADRESSE_AVANT_BLOCAGE; ++i)
        login_depuis(e.etat, "192.168.1.99", "inconnu" + std::to_string(i), "0000");
    // After ECHECS_ADRESSE_AVANT_BLOCAGE failures on different identifiers, this address is
    // refused even with gerant's correct credentials.
    auto bloque = login_depuis(e.etat, "192.168.1.99", "gerant", "cccc");
    EXPECT_EQ(bloque.code, 429);
    EXPECT_EQ(corps(bloque)["erreur"],
        "Trop de tentatives de connexion échouées depuis cet appareil. Réessayez dans 1 minute.");
    // The block belongs to the address, so gerant still logs in from elsewhere.
    EXPECT_EQ(login_depuis(e.etat, "192.168.1.20", "gerant", "cccc").code, 200);
    e.avancer_ms(PREMIER_BLOCAGE_MS);
    // After PREMIER_BLOCAGE_MS the address block has lifted.
    EXPECT_EQ(login_depuis(e.etat, "192.168.1.99", "gerant", "cccc").code, 200);
}

TEST(Identites, TableDesTentativesJamaisSaturee)
{
    EtatEssai e;
    // Ten thousand identifiers blocked, each from its own address.
    for (std::size_t i = 0; i < ENTREES_SUIVIES_MAX; ++i)
        for (int essai = 0; essai < ECHECS_AVANT_BLOCAGE; ++essai)
            login_depuis(e.etat, adresse_numero(i), "fantome" + std::to_string(i), "0000");
    // With the table full, the first blocked pair is still remembered and still refused.
    EXPECT_EQ(login_depuis(e.etat, adresse_numero(0), "fantome0", "0000").code, 429);
    // Guesses on a fresh identifier are still counted and limited.
    for (int essai = 0; essai < ECHECS_AVANT_BLOCAGE; ++essai)
        EXPECT_EQ(login_depuis(e.etat, "172.16.0.1", "caissier2", "0000", "bbbb").code, 401);
    // A pair first seen after the table filled is still counted and blocked after
    // ECHECS_AVANT_BLOCAGE failures.
    EXPECT_EQ(login_depuis(e.etat, "172.16.0.1", "caissier2", "aaaa", "bbbb").code, 429);
    // The number of tracked pairs never exceeds ENTREES_SUIVIES_MAX.
    EXPECT_LE(e.etat.limiteur.paires_suivies(), ENTREES_SUIVIES_MAX);
}

TEST(Identites, CodesDInvitationLimitesParAppareil)
{
    EtatEssai e;
    e.etat.invitations = json::array({ { { "code", "123456" }, { "collaborateur_id", "c1" }, { "statut", "active" } } });
    auto rejoindre = [&](std::string const& adresse, std::string const& code) {
        auto r = requete_json({ { "code", code } });
        r.adresse_client = adresse;
        return route_rejoindre(e.etat, r);
    };
    // The wrong codes 100000 + i never equal the real code 123456 for any realistic limit.
    for (int i = 0; i < ECHECS_INVITATION_AVANT_BLOCAGE; ++i)
        EXPECT_EQ(rejoindre("192.168.1.66", std::to_string(100000 + i)).code, 404);
    // Once the address is blocked, even the valid code is refused with 429.
    auto bloque = rejoindre("192.168.1.66", "123456");
    EXPECT_EQ(bloque.code, 429);
    EXPECT_EQ(corps(bloque)["erreur"], "Trop de codes d'invitation erronés depuis cet appareil. Réessayez dans 1 minute.");
    // The block is per address: another device joins with the same code.
    EXPECT_EQ(rejoindre("192.168.1.20", "123456").code, 200);
    e.avancer_ms(PREMIER_BLOCAGE_MS);
    EXPECT_EQ(rejoindre("192.168.1.66", "123456").code, 200);
}

TEST(Identites, CompteBloqueAuxAdressesInconnuesApresTropDEchecs)
{
    EtatEssai e;
    ASSERT_EQ(login_depuis(e.etat, "192.168.1.20", "caissier2", "aaaa", "bbbb").code, 200);
    // One guess from each new address, up to the account's limit…
    for (int i = 0; i < ECHECS_IDENTIFIANT_MAX; ++i)
        EXPECT_EQ(login_depuis(e.etat, adresse_numero(i), "caissier2", "0000", "bbbb").code, 401) << i;
    // All failures happened at the same instant; one second later the remaining wait still rounds
    // up to "60 minutes".
    e.avancer_ms(1000);
    // … then a new address is refused with the right PIN as with a wrong one, until the hour passes.
    auto juste = login_depuis(e.etat, "172.16.0.1", "caissier2", "aaaa", "bbbb");
    EXPECT_EQ(juste.code, 429);
    EXPECT_EQ(corps(juste)["erreur"],
        "Trop de tentatives de connexion échouées pour cet identifiant. Réessayez dans 60 minutes.");
    // A wrong PIN gets exactly the same body as the right one, so a new address learns nothing
    // from the answer.
    EXPECT_EQ(login_depuis(e.etat, "172.16.0.2", "caissier2", "0000", "bbbb").corps, juste.corps);
    // The phone that logged in before still may; other accounts are not concerned.
    EXPECT_EQ(login_depuis(e.etat, "192.168.1.20", "caissier2", "aaaa", "bbbb").code, 200);
    EXPECT_EQ(login_depuis(e.etat, "172.16.0.1", "gerant", "cccc").code, 200);
    // With the earlier 1000 ms, the clock now stands at FENETRE_IDENTIFIANT_MS - 1 after the
    // failures: still blocked, and one more millisecond lifts it.
    e.avancer_ms(FENETRE_IDENTIFIANT_MS - 1001);
    EXPECT_EQ(login_depuis(e.etat, "172.16.0.1", "caissier2", "aaaa", "bbbb").code, 429);
    e.avancer_ms(1);
    EXPECT_EQ(login_depuis(e.etat, "172.16.0.1", "caissier2", "aaaa", "bbbb").code, 200);
    // Made-up identifiers never close an account.
    for (int i = 0; i < 2 * ECHECS_IDENTIFIANT_MAX; ++i)
        login_depuis(e.etat, adresse_numero(1000 + i), "fantome", "0000");
    EXPECT_EQ(login_depuis(e.etat, "172.16.0.9", "fantome", "0000").code, 401);
}

TEST(Identites, ProprietaireJamaisParLeWifi)
{
    EtatEssai e;
    e.etat.comptes.push_back({ { "id", "p0" }, { "identifiant", "patron" }, { "role", "proprietaire" },
        { "actif", true }, { "sel_hex", "5e0" }, { "pin_hash_hex", "1111" } });
    // The right PIN and a wrong one get the same 403, so the owner check comes before the PIN
    // check.
    for (auto const* pin : { "1111", "0000" }) {
        auto r = route_login(e.etat, requete_json({ { "identifiant", "patron" }, { "pin_hash_hex", pin } }));
        EXPECT_EQ(r.code, 403) << pin;
        EXPECT_EQ(corps(r)["erreur"],
            "Le compte Propriétaire ne se connecte pas par le Wi-Fi : il travaille sur l'appareil maître.");
    }
    kalumo::http::Requete sel;
    sel.requete = "identifiant=patron";
    EXPECT_EQ(route_salt(e.etat, sel).code, 403);
    // A session for the owner's account (saved before its role changed) is not accepted either.
    auto jeton = connecter(e.etat, "gerant", "cccc");
    // Changing the role after login makes the session check treat the account as missing.
    e.etat.comptes[1]["role"] = "proprietaire";
    EXPECT_EQ(std::get<EchecSession>(valider_session(e.etat, jeton)).message, "Compte collaborateur introuvable.");
}

TEST(Identites, SessionsBorneesParCompteLesFiniesPartentDAbord)
{
    EtatEssai e;
    std::vector<std::string> jetons;
    for (std::size_t i = 0; i < SESSIONS_PAR_COMPTE_MAX; ++i)
        jetons.push_back(connecter(e.etat, "gerant", "cccc"));
    auto autre = connecter(e.etat, "caissier2", "aaaa", "bbbb");
    // Ending jetons[3] leaves a revoked session that still counts toward the per-account limit.
    revoquer_session(e.etat, jetons[3]);
    // The ended session makes room first, then the oldest goes.
    auto nouveau = connecter(e.etat, "gerant", "cccc");
    // The new login takes the place of the ended session, so the oldest session jetons[0]
    // survives.
    EXPECT_TRUE(std::holds_alternative<json>(valider_session(e.etat, jetons[0])));
    // The revoked session was removed from the list, so it is now reported as unknown rather than
    // revoked.
    EXPECT_EQ(std::get<EchecSession>(valider_session(e.etat, jetons[3])).message, "Session inconnue ou expirée.");
    // With no ended session left, this login evicts the oldest, jetons[0].
    connecter(e.etat, "gerant", "cccc");
    EXPECT_EQ(std::get<EchecSession>(valider_session(e.etat, jetons[0])).message, "Session inconnue ou expirée.");
    EXPECT_TRUE(std::holds_alternative<json>(valider_session(e.etat, nouveau)));
    EXPECT_TRUE(std::holds_alternative<json>(valider_session(e.etat, autre)));
    // SESSIONS_PAR_COMPTE_MAX sessions for gerant plus the single one for caissier2, which the
    // per-account limit never touched.
    EXPECT_EQ(e.etat.sessions.size(), SESSIONS_PAR_COMPTE_MAX + 1);
}

TEST(Identites, DeconnexionQuiNeChangeRienNEcritRien)
{
    EtatEssai e;
    auto jeton = connecter(e.etat, "gerant", "cccc");
    // ecritures_demandees counts the requests to save state; it is compared before and after the
    // logouts.
    auto ecritures = e.etat.ecritures_demandees;
    kalumo::http::Requete sortie;
    // Logging out with an empty token or an unknown token changes nothing, so nothing is written.
    for (auto const& essai : { std::string(), std::string(64, 'f') }) {
        sortie.jeton = essai;
        EXPECT_EQ(route_logout(e.etat, sortie).code, 200);
    }
    EXPECT_EQ(e.etat.ecritures_demandees, ecritures);
    sortie.jeton = jeton;
    route_logout(e.etat, sortie);
    // Ending a real session asks for exactly one write.
    EXPECT_EQ(e.etat.ecritures_demandees, ecritures + 1);
    route_logout(e.etat, sortie);
    // Logging out the same token again finds it already ended and asks for no further write.
    EXPECT_EQ(e.etat.ecritures_demandees, ecritures + 1);
}
