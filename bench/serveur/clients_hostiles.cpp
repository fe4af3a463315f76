// Hostile clients for the soak benchmark (bench/serveur/endurance.sh): N connections at once, in four
// kinds that take turns, each reconnecting as soon as the server drops it, until the given duration
// ends. Prints how many connections of each kind were made.
//
//   clients-hostiles PORT JETON SECONDES [N=200]
//
//   lent      a head sent one byte every 500 ms (the server's head deadline ends it)
//   bloque    a snapshot asked for and never read, held 8 s (the server gives up after 5 s without progress)
//   demi      a request sent, then the sending side closed, the answer never read, held 6 s
//   enorme    a login announcing 64 MiB and sending junk as fast as it can (413 from the head)

#include "plateforme/sockets.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace kalumo::plateforme;
using namespace std::chrono_literals;

namespace {

std::atomic<std::uint64_t> connexions[4];
char const* const noms[4] = { "lent", "bloque", "demi", "enorme" };

// Holds the connection without reading until `duree` passed (or the end).
void tenir(Horloge::time_point fin, std::chrono::milliseconds duree)
{
    std::this_thread::sleep_until(std::min(fin, Horloge::now() + duree));
}

void client(int genre, std::uint16_t port, std::string const& jeton, Horloge::time_point fin)
{
    while (Horloge::now() < fin) {
        auto c = connecter_tcp("127.0.0.1", port);
        if (!c) {
            std::this_thread::sleep_for(100ms);
            continue;
        }
        auto& s = c.valeur();
        ++connexions[genre];
        auto bientot = Horloge::now() + 2s;
        switch (genre) {
        case 0: {
            std::string tete = "GET /api/wifi/info HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Lent: " + std::string(200, 'a') + "\r\n\r\n";
            for (char octet : tete) {
                if (Horloge::now() >= fin || !s.ecrire_tout(std::string_view(&octet, 1), 1s, Horloge::now() + 1s))
                    break;
                std::this_thread::sleep_for(500ms);
            }
            break;
        }
        case 1:
            s.ecrire_tout("GET /api/wifi/snapshot HTTP/1.1\r\nAuthorization: Bearer " + jeton + "\r\n\r\n", bientot);
            tenir(fin, 8s);
            break;
        case 2:
            s.ecrire_tout("GET /api/wifi/info HTTP/1.1\r\n\r\n", bientot);
            s.fermer_envoi();
            tenir(fin, 6s);
            break;
        default: {
            s.ecrire_tout("POST /api/wifi/login HTTP/1.1\r\nContent-Length: 67108864\r\n\r\n", bientot);
            std::string bourre(64 * 1024, 'z');
            while (Horloge::now() < fin && s.ecrire_tout(bourre, 2s, Horloge::now() + 2s)) { }
            break;
        }
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "Usage : clients-hostiles PORT JETON SECONDES [N]\n");
        return 2;
    }
    auto port = static_cast<std::uint16_t>(std::stoi(argv[1]));
    std::string jeton = argv[2];
    auto fin = Horloge::now() + std::chrono::seconds(std::stoi(argv[3]));
    int nombre = argc > 4 ? std::stoi(argv[4]) : 200;
    std::vector<std::thread> fils;
    for (int i = 0; i < nombre; ++i)
        fils.emplace_back(client, i % 4, port, jeton, fin);
    for (auto& f : fils)
        f.join();
    for (int g = 0; g < 4; ++g)
        std::printf("  %-7s %3d clients : %llu connexions\n", noms[g], (nombre + 3 - g) / 4,
            static_cast<unsigned long long>(connexions[g].load()));
    return 0;
}
