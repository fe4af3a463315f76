// The Windows side of the receipt printers, under wine: the spooler's list of installed printers, a
// clear French error for a printer that is not installed, and the network delivery over Winsock.
#include "commandes/impression.hpp"
#include "plateforme/imprimantes.hpp"

#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>

using namespace kalumo;

// Checks only that the spooler query succeeds and that no listed name is empty. An empty list also
// passes, so the test runs on a machine with no printer installed.
TEST(ImprimantesWindows, TheSpoolerListsTheInstalledPrinters)
{
    auto liste = plateforme::lister_imprimantes_systeme();
    ASSERT_TRUE(liste.ok()) << liste.erreur();
    for (auto const& nom : liste.valeur())
        EXPECT_FALSE(nom.empty());
}

TEST(ImprimantesWindows, AMissingPrinterIsSaidInFrench)
{
    // The printer is named in a JSON text of type "systeme", and its non-ASCII name must come back
    // unchanged inside the error message.
    auto r = commandes::imprimer_octets(R"({"type":"systeme","nom":"Caisse KALUMO absente é"})", "G0A=");
    ASSERT_FALSE(r.ok());
    // rfind starting at position 0 is a starts-with test: it returns 0 only when the message
    // begins with this prefix. What follows the opening parenthesis is not compared; only the
    // closing advice is checked below.
    EXPECT_EQ(r.erreur().rfind("L'imprimante « Caisse KALUMO absente é » n'est pas installée dans Windows (", 0), 0u)
        << r.erreur();
    EXPECT_NE(r.erreur().find("choisissez-la dans la liste des imprimantes installées."), std::string::npos);
}

TEST(ImprimantesWindows, ANetworkPrinterGetsEveryByteOverWinsock)
{
    WSADATA donnees;
    // Winsock must be started in the process before any socket call.
    ASSERT_EQ(::WSAStartup(MAKEWORD(2, 2), &donnees), 0);
    SOCKET ecoute = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // The port is left at zero so that bind picks a free one. getsockname then reads it back in
    // network byte order, hence the ntohs.
    sockaddr_in adresse {};
    adresse.sin_family = AF_INET;
    adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(ecoute, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse), 0);
    ASSERT_EQ(::listen(ecoute, 1), 0);
    int taille = sizeof adresse;
    ::getsockname(ecoute, reinterpret_cast<sockaddr*>(&adresse), &taille);
    auto const port = ntohs(adresse.sin_port);

    std::string const octets { "\x1b@Caf\x82\x00\x1dV\x00", 10 };
    // The send happens before accept in this single thread. The listen backlog of one holds the
    // connection, and the few bytes fit in the socket buffers until they are read.
    auto envoi = plateforme::envoyer_reseau("127.0.0.1", port, octets, plateforme::DELAIS_RESEAU);
    ASSERT_TRUE(envoi.ok()) << envoi.erreur();
    SOCKET client = ::accept(ecoute, nullptr, nullptr);
    std::string recu;
    char tampon[256];
    int n = 0;
    // recv returns 0 only once the sender has closed its side, so the loop also checks that the
    // connection is shut. The string is built with an explicit length of 10 so that its embedded
    // zero bytes are kept and compared.
    while ((n = ::recv(client, tampon, sizeof tampon, 0)) > 0)
        recu.append(tampon, static_cast<std::size_t>(n));
    EXPECT_EQ(recu, octets);
    ::closesocket(client);
    ::closesocket(ecoute);

    // With the listening socket closed, the same port refuses the connection, and the error
    // message names the host.
    auto refuse = plateforme::envoyer_reseau("127.0.0.1", port, "x", plateforme::DELAIS_RESEAU);
    ASSERT_FALSE(refuse.ok());
    EXPECT_NE(refuse.erreur().find("L'imprimante 127.0.0.1:"), std::string::npos) << refuse.erreur();
}
