#pragma once

#include "session/RightsFlags.h"

#include <QString>

namespace orv::session {

/// Connection identity of the module's application server. The DCOM pair names the server
/// directly; the bridge triple names the bridge server that any other protocol goes through
/// (also what the identity exports answer).
struct ConnectionIdentity
{
    QString serverClassId;  // protocol "DCOM"
    QString serverProgId;   // protocol "DCOM"
    QString bridgeClassId;  // any other protocol; getServerGuidNet
    QString bridgeProgId;   // any other protocol; getServerNameNet
    QString publicKeyToken; // any other protocol; getServerPublicT
};

/// The session record of one loaded module: the host's load texts, what the start-up derives
/// from them and what the login answers. One instance lives for the whole module (session());
/// the load entry point fills the texts, the master form's start-up the rest.
///
///     auto& s = orv::session::session();
///     storeLoadTexts(s, texts);      // inside QOpLoadDll
///     applyPermissionText(s);        // at start-up, before the login
///     QVariantList req = buildLoginRequest(s);
///
/// gStClave holds the user's clear password for the life of the session only: nothing in the
/// module writes it to a log, a file or the screen. clear() overwrites it.
struct TParamSesion
{
    QString gStProtocolo;      // load text 1
    QString gStDatoSesion;     // load text 2, passed on unchanged
    QString gStServidor;       // load text 3
    QString gStCodUsua;        // load text 4
    QString gStClave;          // load text 5 (never shown or logged)
    QString gStPermisos;       // load text 6; replaced by login response element 11
    QString gStFiltroInicial;  // load text 7, parsed
    QString gStVersionCliente; // load text 8 before the first ";"
    QString gStFechaCliente;   // load text 8 after the first ";"
    QString gStNomProg;        // program code, "QBeNives"
    QString gStEmprUsuario;    // the user's own company code (digits before the type letter)
    QString gStEmprActual;     // current company code as text
    qint16 gSmCodEmpr = 0;     // current company number, 0 = none
    QString gStTipoUsua;       // "C", "D" or "A"
    bool gBoAuditor = false;   // gStTipoUsua == "A"
    QString gStUsuarioWindows; // logon name of the local user
    QString gStIPLocal;        // first IPv4 of the local host
    QString gStDateFormat;     // login response element 13

    /// Position (0-based) of the type letter in gStPermisos as received at load; -1 before the
    /// permission text was parsed. The server's permission text is read at the same place.
    int userTypePosition = -1;
    /// Effective rights, set from the server's permission text after login.
    RightsFlags rights;
    /// Identity of the application server, fixed at load.
    ConnectionIdentity identity;

    /// Forgets everything (the password is overwritten first). Used at unload.
    void clear();
};

/// The module-wide session record.
TParamSesion& session();

} // namespace orv::session
