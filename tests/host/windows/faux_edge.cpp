// Stands in for msedge.exe in the tests: writes the command line it received, in UTF-8, to the file
// named by KALUMO_FAUX_EDGE_SORTIE, then ends.

#include <windows.h>

#include <string>

int wmain()
{
    wchar_t sortie[MAX_PATH];
    if (!::GetEnvironmentVariableW(L"KALUMO_FAUX_EDGE_SORTIE", sortie, MAX_PATH))
        return 1;
    std::wstring const ligne = ::GetCommandLineW();
    int const taille = ::WideCharToMultiByte(CP_UTF8, 0, ligne.data(), static_cast<int>(ligne.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(taille), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, ligne.data(), static_cast<int>(ligne.size()), utf8.data(), taille, nullptr, nullptr);
    HANDLE fichier = ::CreateFileW(sortie, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (fichier == INVALID_HANDLE_VALUE)
        return 1;
    DWORD ecrits = 0;
    ::WriteFile(fichier, utf8.data(), static_cast<DWORD>(utf8.size()), &ecrits, nullptr);
    ::CloseHandle(fichier);
    return 0;
}
