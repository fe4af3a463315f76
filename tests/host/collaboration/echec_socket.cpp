// Preloaded into the server by the tests (LD_PRELOAD) to make one system call of the listener's
// set-up fail, as a full or locked-down system would: KALUMO_ECHEC=getsockname breaks reading a TCP
// socket's local address, KALUMO_ECHEC=setsockopt breaks setting a socket's receive timeout (which
// bounds the listener's waits for a connection). Every other call goes through to the C library.

#include <dlfcn.h>
#include <sys/socket.h>

#include <cerrno>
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

extern "C" int setsockopt(int fd, int niveau, int option, void const* valeur, socklen_t taille) noexcept
{
    using Setsockopt = int (*)(int, int, int, void const*, socklen_t);
    static auto vraie = reinterpret_cast<Setsockopt>(::dlsym(RTLD_NEXT, "setsockopt"));
    if (niveau == SOL_SOCKET && option == SO_RCVTIMEO && echec_demande("setsockopt")) {
        errno = EPERM;
        return -1;
    }
    return vraie(fd, niveau, option, valeur, taille);
}
