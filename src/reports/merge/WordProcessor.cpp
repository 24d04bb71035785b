/*
 * Starts a word processor on a document and leaves it running on its own. A command line from the
 * settings file comes first; when that is blank, the desktop is asked whether it has a program for
 * .docx, and only then is the document handed to xdg-open. abrirPlantillaEnProcesador() wraps this
 * choice and turns a failure into an error box.
 */
#include "reports/merge/WordProcessor.h"

#include "platform/Application.h"
#include "platform/CursorGuard.h"
#include "platform/IniFile.h"
#include "platform/MessageService.h"
#include "platform/OrvanePath.h"
#include "platform/Process.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace orv::reports::merge {

namespace {

constexpr const char* kTipoDocx =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document";

QString procesadorConfigurado()
{
    const QString archivo =
        platform::mapOrvanePath(QStringLiteral("c:\\Orvane\\Version\\textos.ini"));
    if (!QFileInfo::exists(archivo))
        return {};
    platform::IniFile ini(archivo);
    return ini
        .readString(QString::fromLatin1(kSeccionProcesador), QString::fromLatin1(kClaveProcesador),
                    QString())
        .trimmed();
}

/// The desktop's program for .docx (its .desktop entry), asked from xdg-mime; empty when none.
QString programaDelEscritorio()
{
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty())
        return {};
    QProcess p;
    p.start(xdgMime,
            {QStringLiteral("query"), QStringLiteral("default"), QString::fromLatin1(kTipoDocx)});
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        // A timeout, a crash and a non-zero exit code all count as "no program". The child is
        // ended and waited for because a QProcess should not be destroyed while its program still
        // runs.
        p.kill();
        p.waitForFinished(1000);
        return {};
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

} // namespace

bool abrirEnProcesador(const QString& documento, QString* error)
{
    const QString configurado = procesadorConfigurado();
    if (!configurado.isEmpty()) {
        platform::CommandLine cl = platform::Process::splitCommandLine(configurado);
        // Added after the split, so a path with spaces stays one argument.
        cl.arguments << documento;
        return platform::Process::startDetached(cl.program, cl.arguments, {}, error);
    }
    // xdg-open is started detached, so its own failure to find a program would not be seen here;
    // hence the check beforehand.
    if (programaDelEscritorio().isEmpty()) {
        if (error)
            *error = QStringLiteral("El escritorio no tiene un programa para documentos .docx.");
        return false;
    }
    return platform::Process::startDetached(QStringLiteral("xdg-open"), {documento}, {}, error);
}

void abrirPlantillaEnProcesador(const QString& documento)
{
    bool abierto = false;
    {
        // The inner block ends the guard before the error box is shown.
        platform::CursorGuard espera;
        abierto = abrirEnProcesador(documento);
    }
    if (!abierto)
        platform::MessageService::messageBox(
            QStringLiteral("No Fue Posible Abrir la Aplicación Word\nPosiblemente No se encuentra "
                           "instalado."),
            platform::Application::instance().title(), platform::MB_OK | platform::MB_ICONERROR);
}

} // namespace orv::reports::merge
