#pragma once

// gzip for answers to clients that accept it: a phone on the restaurant's Wi-Fi fetching thousands of
// records gets a fraction of the bytes. Small answers are sent as they are.
//
//   if (accepte_gzip(requete)) compresser_reponse(reponse);   // body gzipped, Content-Encoding set

#include "collaboration/http/reponse.hpp"
#include "collaboration/http/requete.hpp"

#include <cstddef>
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
// Compresses the body of an answer of at least TAILLE_MIN_COMPRESSION bytes that has no encoding yet,
// and adds "Content-Encoding: gzip" and "Vary: Accept-Encoding". Left as it is on any failure.
void compresser_reponse(Reponse& reponse);

} // namespace kalumo::http
