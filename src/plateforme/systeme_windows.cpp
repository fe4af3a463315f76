/*
 * Converts text between the program's UTF-8 and the UTF-16 that the Win32 wide calls take, turns
 * Win32 error codes into UTF-8 text, builds extended-length absolute paths, reads environment
 * variables and holds one process-wide event. Both text conversions measure first and then fill a
 * buffer of exactly that size. message_systeme and variable_environnement both end in
 * texte_utf8_large. The event is created on the first call to evenement_fin and the same handle is
 * returned afterwards.
 */
#include "plateforme/systeme_windows.hpp"

#include <windows.h>

#include <vector>

namespace kalumo::plateforme {

std::wstring texte_large(std::string_view utf8)
{
    // The conversion call fails on a zero length, so empty input returns here before any call.
    if (utf8.empty())
        return {};
    // With an explicit length rather than -1, no terminating null is counted, so the size is
    // exactly the UTF-16 units: "é" (2 bytes) gives 1.
    int const taille = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    // A failed measure gives 0, so the string stays empty and the second call, given a zero size,
    // only measures again.
    std::wstring large(static_cast<std::size_t>(taille), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), large.data(), taille);
    return large;
}

std::string texte_utf8_large(std::wstring_view large)
{
    if (large.empty())
        return {};
    // Same two-call pattern in the other direction: "é" (1 unit) measures 2 bytes. The last two
    // arguments must be null with CP_UTF8.
    int const taille = ::WideCharToMultiByte(
        CP_UTF8, 0, large.data(), static_cast<int>(large.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(taille), '\0');
    ::WideCharToMultiByte(
        CP_UTF8, 0, large.data(), static_cast<int>(large.size()), utf8.data(), taille, nullptr, nullptr);
    return utf8;
}

std::string message_systeme(unsigned long code)
{
    wchar_t* tampon = nullptr;
    // ALLOCATE_BUFFER makes the system allocate the text, which is why the address of the pointer
    // is passed as the buffer and LocalFree follows. IGNORE_INSERTS leaves "%1" placeholders as
    // they are, since no arguments are given.
    auto const taille = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<wchar_t*>(&tampon), 0, nullptr);
    std::wstring texte = taille && tampon ? std::wstring(tampon, taille) : std::wstring();
    if (tampon)
        ::LocalFree(tampon);
    // Strips the trailing period and line break the system texts end with, so "Access is
    // denied.\r\n" becomes "Access is denied".
    while (!texte.empty() && (texte.back() == L'\n' || texte.back() == L'\r' || texte.back() == L' '
               || texte.back() == L'.'))
        texte.pop_back();
    // An unknown code or a failed call gives, for code 1234, "erreur système 1234".
    if (texte.empty())
        return "erreur système " + std::to_string(code);
    return texte_utf8_large(texte);
}

std::wstring chemin_etendu(std::filesystem::path const& chemin)
{
    std::wstring const brut = chemin.native();
    // An already extended path is returned as is, since prefixing it twice would make it invalid.
    if (brut.starts_with(LR"(\\?\)"))
        return brut;
    // Asked with a zero size, the call returns the length including the null. The second call
    // returns it without, so the resize drops the null: "a.txt" in C:\w becomes "\\?\C:\w\a.txt".
    DWORD const taille = ::GetFullPathNameW(brut.c_str(), 0, nullptr, nullptr);
    if (taille == 0)
        return brut;
    std::wstring complet(taille, L'\0');
    DWORD const ecrits = ::GetFullPathNameW(brut.c_str(), taille, complet.data(), nullptr);
    complet.resize(ecrits);
    // A network path "\\srv\share\f" loses its two backslashes and becomes "\\?\UNC\srv\share\f".
    if (complet.starts_with(LR"(\\)"))
        return LR"(\\?\UNC\)" + complet.substr(2);
    return LR"(\\?\)" + complet;
}

std::optional<std::string> variable_environnement(wchar_t const* nom)
{
    // The measured size includes the null: an absent variable gives 0 and an empty one gives 1, so
    // both give nothing.
    DWORD const taille = ::GetEnvironmentVariableW(nom, nullptr, 0);
    if (taille <= 1)
        return std::nullopt;
    std::wstring valeur(taille, L'\0');
    DWORD const ecrits = ::GetEnvironmentVariableW(nom, valeur.data(), taille);
    // A result at or above the buffer size means the value grew between the two calls (the call
    // then returns the size it needs), so nothing is returned rather than a cut value.
    if (ecrits == 0 || ecrits >= taille)
        return std::nullopt;
    valeur.resize(ecrits);
    return texte_utf8_large(valeur);
}

void* evenement_fin()
{
    // Manual reset, initially unset, unnamed. The static local makes the creation happen once,
    // even with concurrent first calls. The handle travels as void* so the header needs no
    // windows.h.
    static HANDLE const evenement = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return evenement;
}

} // namespace kalumo::plateforme
