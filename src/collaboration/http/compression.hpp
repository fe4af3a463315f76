#pragma once

// gzip for answers to clients that accept it: a phone on the restaurant's Wi-Fi fetching thousands of
// records gets a fraction of the bytes. Small answers are sent as they are.
//
//   if (accepte_gzip(requete)) compresser_reponse(reponse);   // body gzipped, Content-Encoding set

#include "collaboration/http/reponse.hpp"
#include "collaboration/http/requete.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kalumo::http {

// Answers shorter than this are not worth the work.
inline constexpr std::size_t TAILLE_MIN_COMPRESSION = 1024;

// True when the request's Accept-Encoding lists gzip (or "*") without "q=0".
bool accepte_gzip(Requete const& requete);
// The gzip stream of the bytes; nothing when zlib fails (no memory).
std::optional<std::string> gzip(std::string_view octets);

// A gzip stream made in two parts: a start compressed once and kept (the answers that share it then
// cost only their own end), and an end compressed for each answer. The start's deflate blocks stop on
// a byte boundary without the final mark, so that the end's blocks follow them in one valid stream;
// its header is written here and the trailer's CRC and length cover both parts.
struct DebutGzip {
    std::string octets; // the gzip header and the start's deflate blocks
    std::uint32_t crc = 0; // CRC-32 of the start's bytes
    std::uint64_t taille = 0; // and their number
};
std::optional<DebutGzip> commencer_gzip(std::string_view debut);
// The whole gzip stream of the start's bytes followed by `fin`; nothing when zlib fails.
std::optional<std::string> finir_gzip(DebutGzip const& debut, std::string_view fin);

// Sets a body already compressed with gzip, with the headers compresser_reponse adds.
void poser_corps_gzip(Reponse& reponse, std::string gzip);
// Compresses the body of an answer of at least TAILLE_MIN_COMPRESSION bytes that has no encoding yet,
// and adds "Content-Encoding: gzip" and "Vary: Accept-Encoding". Left as it is on any failure.
void compresser_reponse(Reponse& reponse);

} // namespace kalumo::http
