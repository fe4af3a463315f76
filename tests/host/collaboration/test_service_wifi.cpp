// A phone's service change in one request: its lines accepted together or refused together, checked
// (role, shape, versions, settled lines, bounds), queued as one change for the main device, kept over
// a publish.

#include "service_essai.hpp"

#include <gtest/gtest.h>

using namespace kalumo::collaboration;
using namespace essai;

namespace {

// Adds to SalleAvecComptes a way to send a service request with a token and a way to read one
// stored row back from the state.
struct ServiceWifi : SalleAvecComptes {
    // The request JSON is used twice: once inside the HTTP request built with the token, and once
    // as is, as the last argument of route_service.
    kalumo::http::Reponse envoyer(json const& demande, std::string const& jeton)
    {
        return route_service(e.etat, requete_json(demande, jeton), demande);
    }
    // Scans the stored "commandes_salle" rows for the id and returns null when none matches, so
    // the field checks on a missing line fail rather than match.
    json stockee(std::string const& id)
    {
        for (auto const& l : lignes_json(e.etat, "commandes_salle"))
            if (l["id"] == id)
                return l;
        return nullptr;
    }
};

} // namespace

TEST_F(ServiceWifi, UnPaiementEstUneSeuleModificationAcceptee)
{
    // Kept so the test can check that the whole request moves the revision by exactly one, not by
    // one per line.
    auto revision = e.etat.revision;
    auto r = envoyer(paiement("pay1",
                         json::array({ ligne("l1", "Servi & Encaissé"), ligne("l2", "Servi & Encaissé"),
                             ligne("l9", "Servi & Encaissé") }),
                         { { "l1", 3 }, { "l2", 1 } }),
        caissier);
    ASSERT_EQ(r.code, 200) << r.corps;
    EXPECT_EQ(corps(r)["records"].size(), 3u);
    EXPECT_EQ(e.etat.revision, revision + 1);
    // l1 was sent as read at version 3 and is stored at 4, one past it; l9 was sent with no
    // version, so it is a new line stored at version 1.
    EXPECT_EQ(stockee("l1")["version_enregistrement"], 4);
    EXPECT_EQ(stockee("l1")["statut"], "Servi & Encaissé");
    EXPECT_EQ(stockee("l9")["version_enregistrement"], 1);
    EXPECT_TRUE(e.etat.tombstones.empty()); // the line written again loses its deletion trace

    // The main device pulls one change holding every line, with the versions they were accepted on.
    auto tirage = json::parse(tirer_mutations(e.etat));
    // The three lines travel as one queued change, not three.
    ASSERT_EQ(tirage["mutations"].size(), 1u);
    auto const& m = tirage["mutations"][0];
    EXPECT_EQ(m["type"], "service");
    EXPECT_EQ(m["table"], "commandes_salle");
    EXPECT_EQ(m["motif"], "ENCAISSEMENT");
    EXPECT_EQ(m["utilisateur"], "Caissier2");
    EXPECT_EQ(m["lignes"].size(), 3u);
    EXPECT_EQ(m["versions"], (json { { "l1", 3 }, { "l2", 1 } }));
    // Each line's op_uuid is built from the request id "pay1" and the line's position; index 0
    // gives "pay1:0".
    EXPECT_EQ(m["lignes"][0]["op_uuid"], "pay1:0");

    // The same request again (an answer lost on the way) is applied once.
    auto encore = envoyer(
        paiement("pay1", json::array({ ligne("l1", "Servi & Encaissé") }), json::object()), caissier);
    // The repeat carries a different line list and no versions, yet it still gets the idempotent
    // answer, so the match is made on the request id "pay1".
    EXPECT_EQ(encore.code, 200);
    EXPECT_TRUE(corps(encore)["idempotent"]);
    // Empty because the first pull already took the change and the repeat queued nothing new.
    EXPECT_TRUE(json::parse(tirer_mutations(e.etat))["mutations"].empty());
}

// Each case pairs a line that would pass alone (l2 at version 1) with one that must fail, so the
// refusal has to cover both lines.
TEST_F(ServiceWifi, UneLigneChangeeOuDejaEncaisseeRefuseToutLePaiement)
{
    struct Cas {
        char const* nom;
        json lignes;
        json versions;
        char const* erreur;
    };
    // The fixture holds l1 at version 3, so a phone that read it at 2 holds a stale copy; l3 is
    // stored as already settled, which is what the second error reports.
    Cas const cas[] = {
        { "line read at an older version", json::array({ ligne("l2"), ligne("l1") }),
            { { "l2", 1 }, { "l1", 2 } },
            "Une ligne de cette table a été modifiée sur un autre appareil : rien n’a été enregistré, "
            "vérifiez la "
            "table et recommencez." },
        { "line already paid", json::array({ ligne("l2"), ligne("l3") }), { { "l2", 1 }, { "l3", 2 } },
            "Une des lignes est déjà encaissée ou en compte : rien n'a été enregistré." },
    };
    for (auto const& c : cas) {
        auto revision = e.etat.revision;
        auto r = envoyer(paiement(std::string("op-") + c.nom, c.lignes, c.versions), caissier);
        EXPECT_EQ(r.code, 409) << c.nom;
        EXPECT_EQ(corps(r)["conflit"], true) << c.nom;
        EXPECT_EQ(corps(r)["erreur"], c.erreur) << c.nom;
        // A refusal leaves the revision where it was.
        EXPECT_EQ(e.etat.revision, revision) << c.nom;
        EXPECT_EQ(stockee("l2")["version_enregistrement"], 1) << c.nom; // the good line is not written either
    }
    // Neither refusal queued a change for the main device.
    EXPECT_TRUE(e.etat.mutations.empty());
    // Not a payment: a settled line may still be marked ready by the kitchen.
    auto prete = paiement("op-prete", json::array({ ligne("l3", "Servi & Encaissé") }), { { "l3", 2 } });
    // Only the motive differs from the payment built by paiement; under CUISINE_PRETE the settled
    // l3 is accepted, so the settled-line refusal is tied to the payment motive and not to the
    // line itself.
    prete["motif"] = "CUISINE_PRETE";
    EXPECT_EQ(envoyer(prete, caissier).code, 200);
}

TEST_F(ServiceWifi, DemandesMalFormeesOuInterditesRefusees)
{
    // Builds a fresh valid request on each call, so a case that edits one key never leaks into the
    // next case.
    auto base = [] { return paiement("op", json::array({ ligne("l2") }), { { "l2", 1 } }); };
    auto avec = [&](char const* cle, json valeur) {
        auto d = base();
        d[cle] = std::move(valeur);
        return d;
    };
    auto trop = json::array();
    // i runs up to LIGNES_SERVICE_MAX inclusive, so trop holds one line over the limit: 201 lines
    // against a limit of 200.
    for (std::size_t i = 0; i <= LIGNES_SERVICE_MAX; ++i)
        trop.push_back(ligne("n" + std::to_string(i)));
    // Has the same shape as the other lines but its own numero_addition, so a request holding it
    // spans two bills.
    auto autre_addition = ligne("n2");
    autre_addition["numero_addition"] = "COM-2026-0002";
    // The op_uuid is the number 5, where text is expected.
    auto op_numerique = ligne("n1");
    op_numerique["op_uuid"] = 5;
    struct Cas {
        char const* nom;
        json demande;
        int code;
    };
    Cas const cas[] = {
        { "unknown motive", avec("motif", "SUPPRESSION"), 400 },
        { "no operation id", avec("op_uuid", ""), 400 },
        { "operation id of 129 bytes", avec("op_uuid", std::string(129, 'o')), 400 },
        { "no lines", avec("lignes", json::array()), 400 },
        { "lines not a list", avec("lignes", json::object()), 400 },
        { "a line that is not an object", avec("lignes", json::array({ 3 })), 400 },
        { "a line without id", avec("lignes", json::array({ { { "numero_addition", "C" } } })), 400 },
        { "a line id of 129 bytes", avec("lignes", json::array({ ligne(std::string(129, 'i')) })), 400 },
        { "the same line twice", avec("lignes", json::array({ ligne("n1"), ligne("n1") })), 400 },
        { "two bills", avec("lignes", json::array({ ligne("n1"), autre_addition })), 400 },
        { "a line op id not a text", avec("lignes", json::array({ op_numerique })), 400 },
        { "version not a whole number", avec("versions", { { "l2", "1" } }), 400 },
        { "negative version", avec("versions", { { "l2", -1 } }), 400 },
        { "version of a line not sent", avec("versions", { { "l1", 3 } }), 400 },
        { "details not a text", avec("details", 12), 400 },
        { "details too long", avec("details", std::string(DETAILS_SERVICE_MAX + 1, 'd')), 400 },
        { "too many lines", avec("lignes", trop), 400 },
    };
    for (auto const& c : cas) {
        auto r = envoyer(c.demande, caissier);
        EXPECT_EQ(r.code, c.code) << c.nom << " : " << r.corps;
    }
    // A valid body is still refused because of the role (403 for the lecteur token) or because the
    // token is unknown (401).
    EXPECT_EQ(envoyer(base(), lecteur).code, 403);
    EXPECT_EQ(envoyer(base(), "jeton-inconnu").code, 401);
    // No refused request queued anything, whatever the reason it was refused.
    EXPECT_TRUE(e.etat.mutations.empty());
    // At the limit: 200 lines and 1024 bytes of details go through.
    trop.erase(trop.begin());
    auto limite = avec("lignes", trop);
    // base() names a version for l2, which is no longer among the lines; it would be refused as
    // the version of a line not sent.
    limite["versions"] = json::object();
    limite["details"] = std::string(DETAILS_SERVICE_MAX, 'd');
    EXPECT_EQ(envoyer(limite, caissier).code, 200);
}

// After the payment, a room snapshot from instantane_salle() is applied as a publish, and the
// statuses the phone wrote must still be there.
TEST_F(ServiceWifi, GardeeVisibleApresUnePublicationQuiNeLaConnaitPas)
{
    ASSERT_EQ(envoyer(paiement("pay",
                          json::array({ ligne("l1", "Servi & Encaissé"), ligne("l2", "Servi & Encaissé") }),
                          { { "l1", 3 }, { "l2", 1 } }),
                  caissier)
                  .code,
        200);
    appliquer(e.etat, instantane_salle());
    EXPECT_EQ(stockee("l1")["statut"], "Servi & Encaissé");
    EXPECT_EQ(stockee("l2")["statut"], "Servi & Encaissé");
}
