/*
 * Finds Microsoft Edge, starts it as an app window on its own profile, and waits until that window
 * is gone or the end of the run is signalled. emplacements_edge lists candidate paths from the
 * registry and the program folders, and trouver_edge keeps the first existing file. lancer_edge
 * builds a quoted command line and starts the process, and attendre_fermeture waits on it. The
 * process handle and profile path live in a ProcessusEdge, reached through the value lancer_edge
 * returns.
 */
#include "plateforme/fenetre_edge.hpp"
#include "plateforme/systeme_windows.hpp"

#include "commandes/noms.hpp"

#include <windows.h>

namespace kalumo::plateforme {

// Holds the launched process's handle, which is closed on destruction, and the profile folder used
// to tell whether Edge still runs on it.
struct ProcessusEdge {
    HANDLE processus = nullptr;
    std::filesystem::path profil;
    ~ProcessusEdge()
    {
        if (processus)
            ::CloseHandle(processus);
    }
};

namespace {

    // Reads the default value of Edge's App Paths key under one root. The first call only asks for
    // the size in bytes, terminator included, and a size below one character means there is no
    // value.
    std::optional<std::filesystem::path> valeur_app_paths(HKEY racine)
    {
        wchar_t const* const cle = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\msedge.exe";
        DWORD taille = 0;
        if (::RegGetValueW(racine, cle, nullptr, RRF_RT_REG_SZ, nullptr, nullptr, &taille)
                != ERROR_SUCCESS
            || taille < sizeof(wchar_t))
            return std::nullopt;
        std::wstring valeur(taille / sizeof(wchar_t), L'\0');
        if (::RegGetValueW(racine, cle, nullptr, RRF_RT_REG_SZ, nullptr, valeur.data(), &taille)
            != ERROR_SUCCESS)
            return std::nullopt;
        // Shrinks to the size of the second read and drops trailing nulls, so no terminator is
        // left inside the string.
        valeur.resize(taille / sizeof(wchar_t));
        while (!valeur.empty() && valeur.back() == L'\0')
            valeur.pop_back();
        // Some installers write the path between quotes.
        if (valeur.size() >= 2 && valeur.front() == L'"' && valeur.back() == L'"')
            valeur = valeur.substr(1, valeur.size() - 2);
        if (valeur.empty())
            return std::nullopt;
        return std::filesystem::path(valeur);
    }

    // Appends one argument, quoted so that the Microsoft C runtime's argument parsing gives it
    // back unchanged. Plain arguments go as they are, while empty ones and those with blanks or
    // quotes are put between quotes.
    void ajouter_argument(std::wstring& ligne, std::wstring const& argument)
    {
        if (!ligne.empty())
            ligne += L' ';
        if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
            ligne += argument;
            return;
        }
        ligne += L'"';
        std::size_t barres = 0;
        for (wchar_t c : argument) {
            if (c == L'\\') {
                ++barres;
                continue;
            }
            // Backslashes are literal unless a quote follows them: then each is doubled and the
            // quote escaped.
            ligne.append(c == L'"' ? barres * 2 + 1 : barres, L'\\');
            barres = 0;
            ligne += c;
        }
        ligne.append(barres * 2, L'\\');
        ligne += L'"';
    }

    // Edge holds the profile's "lockfile" open without sharing for as long as it runs on it.
    bool profil_utilise(std::filesystem::path const& profil)
    {
        // Opening without sharing fails with a sharing violation while Edge holds the lockfile; a
        // missing file or any other error counts as not in use.
        HANDLE const verrou = ::CreateFileW(chemin_etendu(profil / "lockfile").c_str(), GENERIC_READ, 0, nullptr,
            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (verrou != INVALID_HANDLE_VALUE) {
            ::CloseHandle(verrou);
            return false;
        }
        return ::GetLastError() == ERROR_SHARING_VIOLATION;
    }

} // namespace

std::vector<std::filesystem::path> emplacements_edge()
{
    std::vector<std::filesystem::path> candidats;
    // The order sets the priority: the per-user App Paths entry, then the machine one, then the
    // install folders under Program Files (x86), Program Files and LOCALAPPDATA.
    for (HKEY racine : { HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE })
        if (auto chemin = valeur_app_paths(racine))
            candidats.push_back(*chemin);
    for (wchar_t const* variable : { L"ProgramFiles(x86)", L"ProgramFiles", L"LOCALAPPDATA" })
        if (auto dossier = variable_environnement(variable))
            candidats.push_back(
                commandes::chemin_depuis_utf8(*dossier) / "Microsoft" / "Edge" / "Application" / NOM_EDGE);
    return candidats;
}

std::optional<std::filesystem::path> trouver_edge(std::vector<std::filesystem::path> const& candidats)
{
    for (auto const& candidat : candidats) {
        DWORD const attributs = ::GetFileAttributesW(chemin_etendu(candidat).c_str());
        // Only a path that exists and is not a folder is accepted, and the first such candidate
        // wins.
        if (attributs != INVALID_FILE_ATTRIBUTES && !(attributs & FILE_ATTRIBUTE_DIRECTORY))
            return candidat;
    }
    return std::nullopt;
}

std::vector<std::wstring> arguments_edge(std::string const& url, std::filesystem::path const& profil)
{
    // --app opens the URL in a window without browser controls, and the separate --user-data-dir
    // keeps this window's data apart from the user's own profile.
    return {
        L"--app=" + texte_large(url),
        L"--user-data-dir=" + profil.native(),
        L"--window-size=1200,800",
        // A new profile would otherwise open Edge's welcome pages instead of the application.
        L"--no-first-run",
    };
}

std::wstring ligne_de_commande(std::filesystem::path const& programme, std::vector<std::wstring> const& arguments)
{
    // The program name is read up to its closing quote, backslashes included.
    std::wstring ligne = L"\"" + programme.native() + L"\"";
    for (auto const& argument : arguments)
        ajouter_argument(ligne, argument);
    return ligne;
}

Resultat<FenetreEdge> lancer_edge(
    std::filesystem::path const& edge, std::string const& url, std::filesystem::path const& profil)
{
    std::wstring ligne = ligne_de_commande(edge, arguments_edge(url, profil));
    STARTUPINFOW demarrage {};
    demarrage.cb = sizeof demarrage;
    PROCESS_INFORMATION processus {};
    // No handle of ours is inherited: the browser must not keep our sockets or files open.
    if (!::CreateProcessW(edge.native().c_str(), ligne.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
            &demarrage, &processus))
        return echec(message_systeme(::GetLastError()));
    ::CloseHandle(processus.hThread);
    // The thread handle is already closed; the process handle passes to ProcessusEdge, which
    // closes it when the last copy of the returned value goes away.
    auto fenetre = std::make_shared<ProcessusEdge>();
    fenetre->processus = processus.hProcess;
    fenetre->profil = profil;
    return fenetre;
}

void attendre_fermeture(FenetreEdge const& fenetre)
{
    HANDLE const attentes[] = { fenetre->processus, static_cast<HANDLE>(evenement_fin()) };
    // Index 0 means the process ended; the end event or a failed wait returns at once.
    if (::WaitForMultipleObjects(2, attentes, FALSE, INFINITE) != WAIT_OBJECT_0)
        return;
    // The launched process can end while another Edge process still runs on the same profile.
    // Waiting therefore goes on one second at a time until the lockfile is free or the end event
    // fires.
    while (profil_utilise(fenetre->profil))
        if (::WaitForSingleObject(static_cast<HANDLE>(evenement_fin()), 1000) == WAIT_OBJECT_0)
            return;
}

} // namespace kalumo::plateforme
