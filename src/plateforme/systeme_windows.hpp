#pragma once

// What the Windows files of the platform layer share: text and paths at the edge of the Win32 API
// (UTF-16 there, UTF-8 in the rest of the program), system error texts, the environment, and the
// event that ends the process. Windows only.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kalumo::plateforme {

// UTF-8 to UTF-16; an invalid sequence becomes U+FFFD.
std::wstring texte_large(std::string_view utf8);
// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string texte_utf8_large(std::wstring_view large);

// The system's own text for a Win32 error code (GetLastError, WSAGetLastError), in the user's language.
std::string message_systeme(unsigned long code);

// The absolute form of a path for the wide file calls, with the "\\?\" prefix that lifts the
// 260-character limit (a network path becomes "\\?\UNC\server\share\...").
std::wstring chemin_etendu(std::filesystem::path const& chemin);

// The value of an environment variable read in UTF-16; nothing when it is absent or empty.
std::optional<std::string> variable_environnement(wchar_t const* nom);

// The manual-reset event set when the user asks the process to end (Ctrl+C, Ctrl+Break, closing the
// console); bloquer_signaux_fin installs the console handler that sets it.
void* evenement_fin();

} // namespace kalumo::plateforme
