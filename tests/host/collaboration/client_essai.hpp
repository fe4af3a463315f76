/*
 * Loopback HTTP helpers for the tests. requete builds the request bytes and envoyer_brut connects
 * and writes them. lire_jusqua_fermeture then collects everything until the server closes or the
 * deadline passes, splits header from body and reads the status code. degzipper inflates gzip
 * bodies. A failed connection or an incomplete header gives a default ReponseBrute with recue
 * false and code 0.
 */
#pragma once

// A small HTTP client for the loopback tests: sends raw bytes to 127.0.0.1 and reads until the
// server closes the connection.

#include "plateforme/sockets.hpp"

#include <nlohmann/json.hpp>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace essai {

struct ReponseBrute {
    bool recue = false;
    int code = 0;
    std::string tete;
    std::string corps;
    // Parsed without exceptions: a body that is not JSON gives a discarded value, so a test fails
    // on its comparison rather than by throwing.
    nlohmann::json json() const { return nlohmann::json::parse(corps, nullptr, false); }
};

inline ReponseBrute lire_jusqua_fermeture(kalumo::plateforme::Socket& client, std::chrono::seconds delai = std::chrono::seconds(10))
{
    std::string tout;
    char tampon[4096];
    // One deadline for the whole read, not one per chunk: a server that trickles bytes still stops
    // after 10 s.
    auto echeance = kalumo::plateforme::Horloge::now() + delai;
    for (;;) {
        auto lus = client.lire_avant(tampon, sizeof tampon, echeance);
        // An error, a timeout or 0 bytes (the peer closed) ends the loop. What was read so far is
        // kept.
        if (!lus || lus.valeur() == 0)
            break;
        tout.append(tampon, lus.valeur());
    }
    ReponseBrute reponse;
    // The header ends at the first blank line, and tete keeps the "\r\n\r\n" itself.
    auto fin = tout.find("\r\n\r\n");
    if (fin == std::string::npos)
        return reponse;
    reponse.recue = true;
    reponse.tete = tout.substr(0, fin + 4);
    reponse.corps = tout.substr(fin + 4);
    // The three digits after "HTTP/1.1 " start at offset 9: "HTTP/1.1 404 Not Found" gives 404.
    reponse.code = std::stoi(reponse.tete.substr(9, 3));
    return reponse;
}

inline ReponseBrute envoyer_brut(std::uint16_t port, std::string const& octets)
{
    auto client = kalumo::plateforme::connecter_tcp("127.0.0.1", port);
    if (!client)
        return {};
    client.valeur().ecrire_tout(octets, kalumo::plateforme::Horloge::now() + std::chrono::seconds(5));
    return lire_jusqua_fermeture(client.valeur());
}

inline ReponseBrute requete(std::uint16_t port, std::string const& methode, std::string const& cible,
    std::string const& corps = {}, std::string const& jeton = {})
{
    // No Connection header is sent, so the read relies on the server closing the connection
    // itself.
    std::string octets = methode + " " + cible + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!jeton.empty())
        octets += "Authorization: Bearer " + jeton + "\r\n";
    // The type and length headers go only with a body: a GET without one carries neither.
    if (!corps.empty())
        octets += "Content-Type: application/json\r\nContent-Length: " + std::to_string(corps.size()) + "\r\n";
    octets += "\r\n" + corps;
    return envoyer_brut(port, octets);
}

// The bytes of a gzip stream; empty when it is not one.
inline std::string degzipper(std::string const& octets)
{
    z_stream flux {};
    // A window of 15 plus 16 makes zlib accept only a gzip wrapper, not a zlib or raw stream.
    if (inflateInit2(&flux, 15 + 16) != Z_OK)
        return {};
    std::string sortie;
    char tampon[16384];
    // zlib's input pointer is not const, hence the cast. inflate only reads from it.
    flux.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(octets.data()));
    flux.avail_in = static_cast<uInt>(octets.size());
    int code = Z_OK;
    // Each round fills at most 16384 bytes and appends what was produced. Any code other than Z_OK
    // ends the loop, including Z_BUF_ERROR when the input stops early.
    while (code == Z_OK) {
        flux.next_out = reinterpret_cast<Bytef*>(tampon);
        flux.avail_out = sizeof tampon;
        code = inflate(&flux, Z_NO_FLUSH);
        sortie.append(tampon, sizeof tampon - flux.avail_out);
    }
    inflateEnd(&flux);
    // Only a stream read to its end gives output. A truncated or corrupt one gives "", which no
    // test body matches.
    return code == Z_STREAM_END ? sortie : std::string {};
}

} // namespace essai
