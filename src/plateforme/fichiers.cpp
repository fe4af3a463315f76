/*
 * Implements the POSIX file helpers: folder creation, an atomic write through a temporary file and
 * an exclusive rename. Descripteur closes a descriptor on every return path unless liberer hands
 * it over, and synchroniser_dossier_de flushes the parent folder after each rename. Failures carry
 * the system's text for errno.
 */
#include "plateforme/fichiers.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <utility>

namespace kalumo::plateforme {

namespace {

    std::string texte_erreur(int code) { return std::error_code(code, std::generic_category()).message(); }

    // Cannot be copied; liberer leaves -1 behind so the destructor does not close a descriptor
    // twice.
    class Descripteur {
    public:
        explicit Descripteur(int fd)
            : m_fd(fd)
        {
        }
        ~Descripteur()
        {
            if (m_fd >= 0)
                ::close(m_fd);
        }
        Descripteur(Descripteur const&) = delete;
        Descripteur& operator=(Descripteur const&) = delete;
        int get() const { return m_fd; }
        int liberer() { return std::exchange(m_fd, -1); }

    private:
        int m_fd;
    };

    // A rename reaches the disk with the folder's entries. A file system that cannot flush a folder
    // has the file already: its answer changes nothing.
    void synchroniser_dossier_de(std::filesystem::path const& fichier)
    {
        // A bare file name has an empty parent, so "." stands for the current folder.
        auto dossier = fichier.parent_path().empty() ? std::filesystem::path(".") : fichier.parent_path();
        Descripteur entrees(::open(dossier.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (entrees.get() >= 0)
            ::fsync(entrees.get());
    }

} // namespace

Resultat<Rien> creer_dossier(std::filesystem::path const& dossier)
{
    std::error_code erreur;
    std::filesystem::create_directories(dossier, erreur);
    if (erreur)
        return echec(erreur.message());
    // Covers a path that already exists but is not a folder, reported as ENOTDIR.
    if (!std::filesystem::is_directory(dossier, erreur))
        return echec(texte_erreur(ENOTDIR));
    return Rien {};
}

Resultat<Rien> ecrire_fichier_atomique(
    std::filesystem::path const& cible, std::string_view octets, OptionsEcriture options)
{
    // Shared by all threads; with the process id it keeps names apart, e.g.
    // ".notes.json.1234-0.tmp" for the target notes.json.
    static std::atomic<unsigned> compteur { 0 };
    std::filesystem::path temporaire;
    int fd = -1;
    for (int essai = 0; essai < 100 && fd < 0; ++essai) {
        // A hidden name of its own in the target folder, so that the rename stays on one file system.
        std::string nom(1, '.');
        nom += cible.filename().string();
        nom += '.';
        nom += std::to_string(::getpid());
        nom += '-';
        nom += std::to_string(compteur.fetch_add(1));
        nom += ".tmp";
        temporaire = cible.parent_path() / nom;
        fd = ::open(temporaire.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
            options.proprietaire_seul ? 0600 : 0644);
        // Only a taken name is retried, up to 100 names; any other error ends at once.
        if (fd < 0 && errno != EEXIST)
            return echec(texte_erreur(errno));
    }
    if (fd < 0)
        return echec(texte_erreur(EEXIST));
    Descripteur fichier(fd);
    // Closes and removes the temporary so a failed write leaves the target as it was.
    auto abandonner = [&](int code) {
        ::close(fichier.liberer());
        ::unlink(temporaire.c_str());
        return echec(texte_erreur(code));
    };
    // write may write fewer bytes than asked or be interrupted, so the loop goes on from where it
    // stopped.
    for (size_t ecrit = 0; ecrit < octets.size();) {
        ssize_t const n = ::write(fichier.get(), octets.data() + ecrit, octets.size() - ecrit);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return abandonner(errno);
        }
        ecrit += static_cast<size_t>(n);
    }
    if (::fsync(fichier.get()) != 0)
        return abandonner(errno);
    // close can report a deferred write failure.
    if (::close(fichier.liberer()) != 0) {
        int const code = errno;
        ::unlink(temporaire.c_str());
        return echec(texte_erreur(code));
    }
    if (::rename(temporaire.c_str(), cible.c_str()) != 0) {
        int const code = errno;
        ::unlink(temporaire.c_str());
        return echec(texte_erreur(code));
    }
    // Its outcome is ignored, since the rename already succeeded.
    synchroniser_dossier_de(cible);
    return Rien {};
}

Resultat<bool> renommer_sans_remplacer(
    std::filesystem::path const& source, std::filesystem::path const& cible)
{
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, cible.c_str(), RENAME_NOREPLACE) == 0) {
        synchroniser_dossier_de(cible);
        return true;
    }
    if (errno == EEXIST)
        return false;
    // These codes mean the flag or the file system does not support it, which leads to the
    // hard-link way below.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return echec(texte_erreur(errno));
#endif
    // File systems without an exclusive rename: a hard link fails the same way on a taken name.
    if (::link(source.c_str(), cible.c_str()) != 0)
        return errno == EEXIST ? Resultat<bool>(false) : echec(texte_erreur(errno));
    ::unlink(source.c_str());
    synchroniser_dossier_de(cible);
    return true;
}

} // namespace kalumo::plateforme
