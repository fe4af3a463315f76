#pragma once

// Errors are values: a fallible function returns either its value or the French text that tells the
// user what went wrong. Exceptions stop at the command dispatcher and the connection handler.

#include <string>
#include <utility>
#include <variant>

namespace kalumo {

struct Echec {
    std::string message;
};

inline Echec echec(std::string message)
{
    return Echec { std::move(message) };
}

template<typename T>
class [[nodiscard]] Resultat {
public:
    Resultat(T valeur)
        : m_contenu(std::in_place_index<0>, std::move(valeur))
    {
    }
    Resultat(Echec e)
        : m_contenu(std::in_place_index<1>, std::move(e))
    {
    }

    bool ok() const { return m_contenu.index() == 0; }
    explicit operator bool() const { return ok(); }

    T const& valeur() const& { return std::get<0>(m_contenu); }
    T& valeur() & { return std::get<0>(m_contenu); }
    T&& valeur() && { return std::get<0>(std::move(m_contenu)); }
    std::string const& erreur() const { return std::get<1>(m_contenu).message; }

private:
    std::variant<T, Echec> m_contenu;
};

// For operations that succeed with nothing to return.
struct Rien { };

} // namespace kalumo
