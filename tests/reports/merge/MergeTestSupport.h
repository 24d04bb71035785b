#pragma once

// Helpers of the merge tests: whole files, environment variables for one test, a desktop
// folder of the test's own (XDG user-dirs) and a "word processor" that records what it opens.

#include "platform/IniFile.h"
#include "platform/OrvanePath.h"
#include "reports/merge/WordProcessor.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

namespace orv::reports::merge::testing {

inline QByteArray leer(const QString& ruta)
{
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void escribir(const QString& ruta, const QByteArray& bytes)
{
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << ruta.toStdString();
    f.write(bytes);
}

/// Sets environment variables; the old values come back when it goes.
class Entorno
{
public:
    Entorno() = default;
    Entorno(const Entorno&) = delete;
    Entorno& operator=(const Entorno&) = delete;
    void poner(const char* nombre, const QByteArray& valor)
    {
        m_viejos.append({nombre, qgetenv(nombre), qEnvironmentVariableIsSet(nombre)});
        qputenv(nombre, valor);
    }
    ~Entorno()
    {
        for (auto it = m_viejos.crbegin(); it != m_viejos.crend(); ++it) {
            if (it->habia)
                qputenv(it->nombre, it->valor);
            else
                qunsetenv(it->nombre);
        }
    }

private:
    struct Viejo
    {
        const char* nombre;
        QByteArray valor;
        bool habia;
    };
    QList<Viejo> m_viejos;
};

/// A home folder under `raiz` whose XDG desktop folder is "Escritorio".
class Escritorio
{
public:
    explicit Escritorio(const QString& raiz) : m_home(raiz + QStringLiteral("/home"))
    {
        QDir().mkpath(m_home + QStringLiteral("/.config"));
        escribir(m_home + QStringLiteral("/.config/user-dirs.dirs"),
                 "XDG_DESKTOP_DIR=\"$HOME/Escritorio\"\n");
        m_entorno.poner("HOME", QFile::encodeName(m_home));
        m_entorno.poner("XDG_CONFIG_HOME", QFile::encodeName(m_home + QStringLiteral("/.config")));
    }
    /// Where new merges are proposed.
    QString carpetaCombinaciones() const
    {
        return m_home + QStringLiteral("/Escritorio/Orvane Combinacion Word/");
    }

private:
    QString m_home;
    Entorno m_entorno;
};

/// A script at `ruta` that appends each argument it gets, one per line, to `registro`.
class Procesador
{
public:
    Procesador(const QString& ruta, const QString& registro) : m_ruta(ruta), m_registro(registro)
    {
        escribir(m_ruta,
                 "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" + QFile::encodeName(registro) + "\"\n");
        QFile::setPermissions(m_ruta, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QString& ruta() const { return m_ruta; }
    const QString& registro() const { return m_registro; }

    /// Names a word processor in the settings file of the installation (ORVANE_ROOT).
    static void configurar(const QString& lineaDeComando)
    {
        platform::IniFile(
            platform::mapOrvanePath(QStringLiteral("c:\\Orvane\\Version\\textos.ini")))
            .writeString(QString::fromLatin1(kSeccionProcesador),
                         QString::fromLatin1(kClaveProcesador), lineaDeComando);
    }
    /// This script, quoted, as the word processor.
    void configurar() const { configurar(QLatin1Char('"') + m_ruta + QLatin1Char('"')); }

    /// The arguments recorded so far, waiting up to ten seconds for `lineas` of them (the
    /// program runs detached).
    QStringList recibidos(int lineas) const
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000 && leer(m_registro).count('\n') < lineas)
            QThread::msleep(20);
        QStringList r = QString::fromUtf8(leer(m_registro)).split(QLatin1Char('\n'));
        r.removeAll(QString());
        return r;
    }

private:
    QString m_ruta;
    QString m_registro;
};

} // namespace orv::reports::merge::testing
