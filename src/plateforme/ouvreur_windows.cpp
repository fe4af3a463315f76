#include "plateforme/ouvreur.hpp"
#include "plateforme/systeme_windows.hpp"

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

namespace kalumo::plateforme {

Resultat<Rien> ouvrir_avec_le_systeme(std::string const& cible)
{
    // The shell's own "open" on the path or the address: no command interpreter reads it, no console
    // window appears, and the call does not wait for the program it starts.
    std::wstring const large = texte_large(cible);
    HRESULT const com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    SHELLEXECUTEINFOW info {};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = large.c_str();
    info.nShow = SW_SHOWNORMAL;
    bool const ouvert = ::ShellExecuteExW(&info);
    DWORD const code = ::GetLastError();
    if (SUCCEEDED(com))
        ::CoUninitialize();
    if (!ouvert)
        return echec(message_systeme(code));
    return Rien {};
}

} // namespace kalumo::plateforme
