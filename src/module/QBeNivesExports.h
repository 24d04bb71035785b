#pragma once

#include <QString>
#include <QWidget>

/// The entry points of the "Niveles Educativos" module (QBeNives.qmod), unmangled, in two
/// conventions: the suite's own between its modules (QString, which all of them share through
/// Qt), and plain zero-terminated UTF-16 pointers for hosts of any kind (the "W" forms).
///
/// A host loads the module, calls one load, any number of size and identity calls, and one
/// unload:
///
///     auto load = (QOpLoadDllWFn)dlsym(h, "QOpLoadDllW");
///     WId screen = load(host->winId(), u"EMBEDDED", u"", u"/data/db.sqlite", u"ADMIN",
///                       password, u"1C", u"", u"14.0.1;01/02/2026 10:00:00");
///     QWidget::find(screen)->setParent(host); ...
///     ((QOpUnLoadDllFn)dlsym(h, "QOpUnLoadDll"))();
///
/// The load creates the data module and the screen and runs the screen's whole start-up
/// (connection, login, rights, companies) before it returns the screen's window id. When the
/// start-up fails ("Tipo de Usuario Invalido", a refused login, no connection, ...) nothing is
/// shown: the screen and the data module are freed, the session is forgotten and the error
/// (an orv::Exception) is raised out of the load for the host to show; the host may load the
/// module again. The same holds when the screen itself cannot be made.
///
/// CambiarTamanoW converts its texts with the toolkit's StrToInt: a text that is not an
/// integer raises orv::EConvertError out of the call. Hosts and modules of the suite are built
/// with one toolchain and share the exception hierarchy (orv_platform), so the exception
/// crosses the C boundary safely; a foreign host should call CambiarTamano instead.

#define QBENIVES_EXPORT extern "C" __attribute__((visibility("default")))

QBENIVES_EXPORT WId QOpLoadDll(WId host, const QString& t1, const QString& t2, const QString& t3,
                               const QString& t4, const QString& t5, const QString& t6,
                               const QString& t7, const QString& t8);
QBENIVES_EXPORT WId QOpLoadDllW(WId host, const char16_t* t1, const char16_t* t2,
                                const char16_t* t3, const char16_t* t4, const char16_t* t5,
                                const char16_t* t6, const char16_t* t7, const char16_t* t8);
QBENIVES_EXPORT void QOpUnLoadDll();
/// A bare master maintenance form (not the levels screen), owned by the caller.
QBENIVES_EXPORT QWidget* PFormCreate(WId host);

QBENIVES_EXPORT void getServerGuidNet(QString& out);
QBENIVES_EXPORT void getServerNameNet(QString& out);
QBENIVES_EXPORT void getServerPublicT(QString& out);
/// The text is stored through `out` (when not null) and returned; it stays valid while the
/// module is loaded and must not be freed. The token is read from the settings file on the
/// first call and kept, so that every pointer handed out stays valid.
QBENIVES_EXPORT const char16_t* getServerGuidNetW(const char16_t** out);
QBENIVES_EXPORT const char16_t* getServerNameNetW(const char16_t** out);
QBENIVES_EXPORT const char16_t* getServerPublicTW(const char16_t** out);

QBENIVES_EXPORT void CambiarAltura(int alto);
QBENIVES_EXPORT void CambiarTamano(int alto, int ancho);
QBENIVES_EXPORT void CambiarTamanoW(const QString& alto, const QString& ancho);

// Function types, for hosts that resolve the entry points.
using QOpLoadDllFn = WId (*)(WId, const QString&, const QString&, const QString&, const QString&,
                             const QString&, const QString&, const QString&, const QString&);
using QOpLoadDllWFn = WId (*)(WId, const char16_t*, const char16_t*, const char16_t*,
                              const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                              const char16_t*);
using QOpUnLoadDllFn = void (*)();
using PFormCreateFn = QWidget* (*)(WId);
using GetServerTextFn = void (*)(QString&);
using GetServerTextWFn = const char16_t* (*)(const char16_t**);
using CambiarAlturaFn = void (*)(int);
using CambiarTamanoFn = void (*)(int, int);
using CambiarTamanoWFn = void (*)(const QString&, const QString&);
