// Preloaded into the server by the tests (LD_PRELOAD) to make one system call of the listener's
// set-up fail, as a full or locked-down system would: KALUMO_ECHEC=getsockname breaks reading a TCP
// socket's local address, KALUMO_ECHEC=fcntl breaks switching a socket to non-blocking mode. Every
// other call goes through to the C library.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

bool echec_demande(char const* appel)
{
    auto const* echec = std::getenv("KALUMO_ECHEC");
    return echec && std::strcmp(echec, appel) == 0;
}

bool socket_tcp(int fd)
{
    int type = 0;
    socklen_t taille = sizeof type;
    return ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &taille) == 0 && type == SOCK_STREAM;
}

using Fcntl = int (*)(int, int, ...);

int fcntl_par(char const* nom, int fd, int commande, va_list arguments)
{
    auto vraie = reinterpret_cast<Fcntl>(::dlsym(RTLD_NEXT, nom));
    // Every command's argument is an int or a pointer: one machine word either way.
    void* argument = va_arg(arguments, void*);
    if (commande == F_SETFL && (reinterpret_cast<long>(argument) & O_NONBLOCK) && echec_demande("fcntl")) {
        errno = EPERM;
        return -1;
    }
    return vraie(fd, commande, argument);
}

} // namespace

extern "C" int getsockname(int fd, sockaddr* __restrict adresse, socklen_t* __restrict taille) noexcept
{
    using Getsockname = int (*)(int, sockaddr*, socklen_t*);
    static auto vraie = reinterpret_cast<Getsockname>(::dlsym(RTLD_NEXT, "getsockname"));
    if (echec_demande("getsockname") && socket_tcp(fd)) {
        errno = ENOBUFS;
        return -1;
    }
    return vraie(fd, adresse, taille);
}

extern "C" int fcntl(int fd, int commande, ...)
{
    va_list arguments;
    va_start(arguments, commande);
    auto resultat = fcntl_par("fcntl", fd, commande, arguments);
    va_end(arguments);
    return resultat;
}

extern "C" int fcntl64(int fd, int commande, ...)
{
    va_list arguments;
    va_start(arguments, commande);
    auto resultat = fcntl_par("fcntl64", fd, commande, arguments);
    va_end(arguments);
    return resultat;
}
