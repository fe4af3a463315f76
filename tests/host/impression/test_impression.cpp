// The printer delivery on this system: a test printer listening on 127.0.0.1 receives exactly the
// bytes, and each way a printer fails gives its French text. Bytes go as they are: no byte is read,
// added or changed on the way.
#include "commandes/commandes_hote.hpp"
#include "commandes/impression.hpp"
#include "plateforme/imprimantes.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <filesystem>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace kalumo;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// A printer on 127.0.0.1: accepts one connection and keeps what it reads until the sender closes.
class ImprimanteEssai {
public:
    // A positive tampon_reception shrinks the receive buffer before listening so a stalled reader
    // fills up fast. With lire false, the thread accepts the connection and holds it open without
    // reading until destruction.
    explicit ImprimanteEssai(int tampon_reception = 0, bool lire = true)
    {
        m_ecoute = ::socket(AF_INET, SOCK_STREAM, 0);
        if (tampon_reception > 0)
            ::setsockopt(m_ecoute, SOL_SOCKET, SO_RCVBUF, &tampon_reception, sizeof tampon_reception);
        sockaddr_in adresse {};
        adresse.sin_family = AF_INET;
        adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_ecoute, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse);
        ::listen(m_ecoute, 1);
        // Binding to port 0 on loopback lets the system choose a free port, which getsockname then
        // reports.
        socklen_t taille = sizeof adresse;
        ::getsockname(m_ecoute, reinterpret_cast<sockaddr*>(&adresse), &taille);
        m_port = ntohs(adresse.sin_port);
        // The thread captures this, so the object must outlive it; both the destructor and recu
        // join it.
        m_fil = std::thread([this, lire] {
            int const client = ::accept(m_ecoute, nullptr, nullptr);
            if (client < 0)
                return;
            char tampon[4096];
            ssize_t n = 0;
            // Reads until the sender closes (read returns 0) or read fails, appending each chunk
            // to m_recu.
            while (lire && (n = ::read(client, tampon, sizeof tampon)) > 0)
                m_recu.append(tampon, static_cast<std::size_t>(n));
            // In the non-reading mode the connection stays open, checked every 10 ms, until the
            // destructor sets m_fin.
            while (!lire && !m_fin)
                std::this_thread::sleep_for(10ms);
            ::close(client);
        });
    }
    ~ImprimanteEssai()
    {
        // m_fin is set first to release a holding thread; shutting down the listening socket wakes
        // a thread still blocked in accept, which then returns.
        m_fin = true;
        ::shutdown(m_ecoute, SHUT_RDWR);
        m_fil.join();
        ::close(m_ecoute);
    }
    std::uint16_t port() const { return m_port; }
    std::string const& recu()
    {
        // Joining waits until the sender has closed and every byte is in. A no-op thread takes its
        // place so the destructor's join still has a joinable thread.
        m_fil.join();
        m_fil = std::thread([] { });
        return m_recu;
    }

private:
    int m_ecoute = -1;
    std::uint16_t m_port = 0;
    // Atomic because the destructor writes it while the connection thread reads it.
    std::atomic<bool> m_fin = false;
    std::string m_recu;
    std::thread m_fil;
};

// A port of 127.0.0.1 where nothing listens.
std::uint16_t port_ferme()
{
    // Takes a free loopback port, never listens on it and closes it, so connecting there is
    // refused as long as nothing else binds it meanwhile.
    int const s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in adresse {};
    adresse.sin_family = AF_INET;
    adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse);
    socklen_t taille = sizeof adresse;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&adresse), &taille);
    ::close(s);
    return ntohs(adresse.sin_port);
}

std::string reseau(std::uint16_t port)
{
    // Network printer connection text in the form imprimer_octets reads: type reseau, address and
    // port.
    return json { { "type", "reseau" }, { "adresse", "127.0.0.1" }, { "port", port } }.dump();
}

commandes::TableCommandes table()
{
    // Minimal host services: an empty first member, a function giving the temporary folder, and a
    // string callback that always succeeds.
    auto t = commandes::construire_table_commandes({ {}, [] { return std::filesystem::temp_directory_path(); },
        [](std::string const&) -> Resultat<Rien> { return Rien {}; } });
    return std::move(t).valeur();
}

} // namespace

TEST(Impression, TheCommandDeliversEveryByteAsItIs)
{
    ImprimanteEssai imprimante;
    // ESC @, accented letters in CP858, a NUL byte, the cut: all arrive untouched.
    std::string const octets { "\x1b@Caf\x82 \xae\x00\xaf\n\x1dV\x00", 14 };
    // "G0BDYWaCIK4ArwodVgA=" is the Base64 of those bytes.
    auto r = table().appeler("imprimer_octets",
        { { "connexionJson", reseau(imprimante.port()) }, { "contenuBase64", "G0BDYWaCIK4ArwodVgA=" } });
    ASSERT_TRUE(r.ok()) << r.erreur();
    // A successful print answers with a JSON null.
    EXPECT_TRUE(r.valeur().is_null());
    // recu joins the printer's thread, so the comparison runs only after the whole connection has
    // closed.
    EXPECT_EQ(imprimante.recu(), octets);
}

TEST(Impression, RefusedAndStalledPrintersAreSaidInFrench)
{
    auto refuse = plateforme::envoyer_reseau("127.0.0.1", port_ferme(), "x", plateforme::DELAIS_RESEAU);
    ASSERT_FALSE(refuse.ok());
    EXPECT_NE(refuse.erreur().find("refuse la connexion"), std::string::npos) << refuse.erreur();

    // A printer that stops reading (out of paper): the write gives up after its delay.
    ImprimanteEssai bloquee(4096, false);
    // 8 MiB is far more than the shrunken receive buffer and the socket buffers hold, so the write
    // blocks until the delays passed in end it.
    std::string const gros(8 * 1024 * 1024, 'x');
    auto cale = plateforme::envoyer_reseau("127.0.0.1", bloquee.port(), gros, { 1s, 300ms });
    ASSERT_FALSE(cale.ok());
    EXPECT_NE(cale.erreur().find("n'accepte plus de données"), std::string::npos) << cale.erreur();
}

TEST(Impression, BadCallsAreRefusedBeforeAnyDelivery)
{
    struct Cas {
        std::string connexion;
        std::string contenu;
        std::string attendu;
    } const cas[] = {
        { "pas du json", "QQ==", "Connexion d'imprimante illisible : un objet JSON est attendu." },
        { R"({"type":"bluetooth"})", "QQ==",
            "Type de connexion d'imprimante inconnu : « bluetooth » (reseau, systeme ou peripherique)." },
        { R"({"type":"reseau","adresse":"127.0.0.1","port":0})", "QQ==",
            "Port de l'imprimante réseau invalide : un nombre de 1 à 65535 est attendu (9100 le plus souvent)." },
        { R"({"type":"reseau","adresse":"imprimante.local","port":9100})", "QQ==",
            "Adresse d'imprimante invalide : « imprimante.local:9100 » (une adresse IP comme 192.168.1.50 et un "
            "port de 1 à 65535 sont attendus)." },
        { R"({"type":"reseau","port":9100})", "QQ==", "Adresse de l'imprimante réseau manquante." },
        { R"({"type":"systeme"})", "QQ==", "Nom de l'imprimante installée manquant." },
        { reseau(9100), "", "Ticket vide : rien à imprimer." },
        { reseau(9100), "Q*==", "Contenu du ticket illisible : Caractère base64 invalide." },
        { reseau(9100), std::string((commandes::TAILLE_MAX_IMPRESSION / 3 + 2) * 4, 'A'),
            "Ticket trop long pour l'imprimante (plus de 1 Mo)." },
        { R"({"type":"peripherique","chemin":"/tmp/ticket"})", "QQ==",
            "Le fichier d'une imprimante est sous /dev (par exemple /dev/usb/lp0) : « /tmp/ticket »." },
    };
    // For a limit L, (L / 3 + 2) groups of four Base64 characters decode to 3 × (L / 3 + 2) bytes,
    // which is at least L + 4, so that case exceeds the limit.
    for (auto const& c : cas) {
        // These calls are expected to fail on their connection or content before any connection is
        // made to port 9100.
        auto r = commandes::imprimer_octets(c.connexion, c.contenu);
        ASSERT_FALSE(r.ok()) << c.connexion;
        EXPECT_EQ(r.erreur(), c.attendu) << c.connexion;
    }
    // Exactly the largest ticket taken is accepted up to the delivery (here a device that takes all).
    std::string const max((commandes::TAILLE_MAX_IMPRESSION / 3) * 4, 'A');
    // (L / 3) groups of four decode to 3 × (L / 3) bytes, never above L, and /dev/null takes them
    // all.
    EXPECT_TRUE(commandes::imprimer_octets(R"({"type":"peripherique","chemin":"/dev/null"})", max).ok());
}

TEST(Impression, WithoutCupsTheListAndTheQueueSaySoInFrench)
{
    // PATH is saved and pointed at a folder that does not exist, so the CUPS tools cannot be
    // found. It is restored before any assertion, since a failing ASSERT would end the test early.
    char const* ancien = std::getenv("PATH");
    std::string const sauve = ancien ? ancien : "";
    ::setenv("PATH", "/nonexistent-kalumo", 1);
    auto liste = plateforme::lister_imprimantes_systeme();
    auto envoi = plateforme::envoyer_file_systeme("Caisse", "x");
    ::setenv("PATH", sauve.c_str(), 1);
    ASSERT_FALSE(liste.ok());
    ASSERT_FALSE(envoi.ok());
    EXPECT_NE(liste.erreur().find("CUPS, le service d'impression de Linux, n'est pas installé"), std::string::npos);
    // Sending to a queue reports the same missing-CUPS text as listing printers.
    EXPECT_EQ(envoi.erreur(), liste.erreur());
    // A queue name starting with a dash is refused with its own message.
    EXPECT_EQ(plateforme::envoyer_file_systeme("-oops", "x").erreur(), "Nom de file CUPS invalide : « -oops ».");
}
