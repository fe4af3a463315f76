#pragma once

#include <string_view>

namespace kalumo::ressources {

// Scheme under which the window loads the embedded interface ("kalumo://app/index.html").
inline constexpr std::string_view SCHEMA_FENETRE = "kalumo";
inline constexpr std::string_view ORIGINE_FENETRE = "kalumo://app";

// The content security policy sent with every page the host serves.
inline constexpr std::string_view POLITIQUE_SECURITE
    = "default-src 'self' 'unsafe-inline' 'unsafe-eval' data: blob:; "
      "img-src 'self' data: blob:; "
      "font-src 'self' data:; "
      "connect-src 'self' kalumo: http://127.0.0.1:* http://localhost:*";

} // namespace kalumo::ressources
