#include "plateforme/ouvreur.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kalumo::plateforme {

Resultat<Rien> ouvrir_avec_le_systeme(std::string const& cible)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The opener's chatter must not mix with what this program prints on its standard output.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::string programme = "xdg-open";
    char* arguments[] = { programme.data(), const_cast<char*>(cible.c_str()), nullptr };
    pid_t pid = 0;
    int const code = posix_spawnp(&pid, programme.c_str(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (code != 0)
        return echec(std::error_code(code, std::generic_category()).message());
    // Collects the opener's exit in the background so that it leaves no zombie behind.
    std::thread([pid] {
        int statut = 0;
        while (::waitpid(pid, &statut, 0) < 0 && errno == EINTR) { }
    }).detach();
    return Rien {};
}

} // namespace kalumo::plateforme
