#include "plateforme/fichiers.hpp"
#include "plateforme/systeme_windows.hpp"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <utility>

namespace kalumo::plateforme {

namespace {

    class Poignee {
    public:
        explicit Poignee(HANDLE poignee)
            : m_poignee(poignee)
        {
        }
        ~Poignee() { fermer(); }
        Poignee(Poignee const&) = delete;
        Poignee& operator=(Poignee const&) = delete;
        Poignee& operator=(Poignee&& autre) noexcept
        {
            if (this != &autre) {
                fermer();
                m_poignee = std::exchange(autre.m_poignee, INVALID_HANDLE_VALUE);
            }
            return *this;
        }
        HANDLE get() const { return m_poignee; }
        bool valide() const { return m_poignee != INVALID_HANDLE_VALUE; }
        void fermer()
        {
            if (valide())
                ::CloseHandle(m_poignee);
            m_poignee = INVALID_HANDLE_VALUE;
        }

    private:
        HANDLE m_poignee;
    };

    bool est_dossier(std::wstring const& chemin)
    {
        DWORD const attributs = ::GetFileAttributesW(chemin.c_str());
        return attributs != INVALID_FILE_ATTRIBUTES && (attributs & FILE_ATTRIBUTE_DIRECTORY);
    }

} // namespace

Resultat<Rien> creer_dossier(std::filesystem::path const& dossier)
{
    // Each missing level in turn, from the top, in the long form so that deep folders work too.
    std::wstring const complet = chemin_etendu(dossier);
    std::size_t const racine = complet.starts_with(LR"(\\?\UNC\)")
        ? complet.find(L'\\', complet.find(L'\\', 8) + 1) // past \\?\UNC\server\share
        : complet.find(L'\\', 4); // past \\?\C:
    for (std::size_t fin = racine; fin != std::wstring::npos && fin < complet.size();) {
        fin = complet.find(L'\\', fin + 1);
        std::wstring const niveau = complet.substr(0, fin);
        if (niveau.back() == L'\\' || est_dossier(niveau))
            continue;
        if (!::CreateDirectoryW(niveau.c_str(), nullptr)) {
            DWORD const code = ::GetLastError();
            if (code != ERROR_ALREADY_EXISTS || !est_dossier(niveau))
                return echec(message_systeme(code == ERROR_ALREADY_EXISTS ? ERROR_DIRECTORY : code));
        }
    }
    return Rien {};
}

// `proprietaire_seul` asks nothing more here: a new file takes the access rights of its folder, and the
// application's folders (under LOCALAPPDATA) are the user's alone.
Resultat<Rien> ecrire_fichier_atomique(std::filesystem::path const& cible, std::string_view octets, OptionsEcriture)
{
    static std::atomic<unsigned> compteur { 0 };
    std::wstring const chemin = chemin_etendu(cible);
    std::wstring temporaire;
    Poignee fichier(INVALID_HANDLE_VALUE);
    for (int essai = 0; essai < 100 && !fichier.valide(); ++essai) {
        // A name of its own in the target folder, so that the rename stays on one volume.
        temporaire = chemin + L"." + std::to_wstring(::GetCurrentProcessId()) + L"-"
            + std::to_wstring(compteur.fetch_add(1)) + L".tmp";
        fichier = Poignee(::CreateFileW(temporaire.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN, nullptr));
        if (!fichier.valide() && ::GetLastError() != ERROR_FILE_EXISTS)
            return echec(message_systeme(::GetLastError()));
    }
    if (!fichier.valide())
        return echec(message_systeme(ERROR_FILE_EXISTS));
    auto abandonner = [&](DWORD code) {
        fichier.fermer();
        ::DeleteFileW(temporaire.c_str());
        return echec(message_systeme(code));
    };
    for (std::size_t ecrit = 0; ecrit < octets.size();) {
        DWORD morceau = static_cast<DWORD>(std::min<std::size_t>(octets.size() - ecrit, 1u << 24));
        DWORD fait = 0;
        if (!::WriteFile(fichier.get(), octets.data() + ecrit, morceau, &fait, nullptr))
            return abandonner(::GetLastError());
        ecrit += fait;
    }
    // The bytes reach the disk before the name points at them: a power cut leaves the old file or the
    // new one, whole.
    if (!::FlushFileBuffers(fichier.get()))
        return abandonner(::GetLastError());
    fichier.fermer();
    ::SetFileAttributesW(temporaire.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!::MoveFileExW(temporaire.c_str(), chemin.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DWORD const code = ::GetLastError();
        ::DeleteFileW(temporaire.c_str());
        return echec(message_systeme(code));
    }
    return Rien {};
}

Resultat<bool> renommer_sans_remplacer(
    std::filesystem::path const& source, std::filesystem::path const& cible)
{
    // Without MOVEFILE_REPLACE_EXISTING the move fails on a taken name, in one step.
    if (::MoveFileExW(chemin_etendu(source).c_str(), chemin_etendu(cible).c_str(), MOVEFILE_WRITE_THROUGH))
        return true;
    DWORD const code = ::GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)
        return false;
    return echec(message_systeme(code));
}

} // namespace kalumo::plateforme
