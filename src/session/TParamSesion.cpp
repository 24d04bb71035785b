#include "session/TParamSesion.h"

namespace orv::session {

void TParamSesion::clear()
{
    // Overwrite the password's characters before the buffer is released.
    gStClave.fill(QLatin1Char('\0'));
    *this = TParamSesion{};
}

TParamSesion& session()
{
    static TParamSesion instance;
    return instance;
}

} // namespace orv::session
