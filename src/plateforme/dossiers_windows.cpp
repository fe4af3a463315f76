/*
 * Windows version of the folder lookup. The documents folder comes from the shell's known-folder
 * API. The data and cache folders come from LOCALAPPDATA or the known local application-data
 * folder. The temporary folder comes from GetTempPathW, and each lookup has a fixed fallback.
 */
#include "plateforme/dossiers.hpp"
#include "plateforme/systeme_windows.hpp"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

namespace kalumo::plateforme {

namespace {

    // Returns nullopt when the call fails or yields an empty path; the buffer the shell allocates
    // is freed in every case, since CoTaskMemFree accepts a null pointer.
    std::optional<std::filesystem::path> dossier_connu(KNOWNFOLDERID const& identifiant)
    {
        wchar_t* chemin = nullptr;
        std::optional<std::filesystem::path> resultat;
        if (::SHGetKnownFolderPath(identifiant, KF_FLAG_DEFAULT, nullptr, &chemin) == S_OK && chemin && *chemin)
            resultat = std::filesystem::path(chemin);
        ::CoTaskMemFree(chemin);
        return resultat;
    }

    std::filesystem::path dossier_temporaire()
    {
        wchar_t tampon[MAX_PATH + 1];
        DWORD const taille = ::GetTempPathW(MAX_PATH + 1, tampon);
        // GetTempPathW returns the length without the terminator, or the size it would need when
        // the buffer is too small, so 0 or more than MAX_PATH means no usable path.
        if (taille == 0 || taille > MAX_PATH)
            return std::filesystem::path(L"C:\\Windows\\Temp");
        return std::filesystem::path(std::wstring(tampon, taille));
    }

    std::filesystem::path dossier_local()
    {
        // The environment variable wins over the known folder; the temporary folder is used only
        // when both are missing.
        if (auto local = variable_environnement(L"LOCALAPPDATA"))
            return commandes::chemin_depuis_utf8(*local);
        if (auto connu = dossier_connu(FOLDERID_LocalAppData))
            return *connu;
        return dossier_temporaire();
    }

} // namespace

commandes::EnvironnementDossiers environnement_dossiers()
{
    commandes::EnvironnementDossiers env;
    env.userprofile = variable_environnement(L"USERPROFILE");
    env.localappdata = variable_environnement(L"LOCALAPPDATA");
    // Documents stays empty when the known folder cannot be read.
    if (auto documents = dossier_connu(FOLDERID_Documents))
        env.documents = *documents;
    env.temporaire = dossier_temporaire();
    return env;
}

std::filesystem::path dossier_donnees_application()
{
    return dossier_local() / std::string(IDENTIFIANT_APPLICATION);
}

std::filesystem::path dossier_cache_application()
{
    return dossier_donnees_application() / "cache";
}

} // namespace kalumo::plateforme
