#pragma once

// Shared pieces of the export tests (the export, forms and acceptance tests include it; a
// target that does lists it among its sources for moc): a local dataset of employees with a column
// of every kind the exports treat differently, the reader of workbooks, and a save dialog answered
// with a file name.

#include "data/ClientDataSet.h"
#include "support/ui/DesktopRecorder.h"
#include "support/ui/GTestAnswerer.h"
#include "support/ui/MessageAnswerer.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace orv::exporting::test {

using transport::FieldType;

/// Employees: COD_EMPL float (a code), NOM_EMPL text 40, SAL_EMPL float "#,##0.00" (label
/// "Salario"), NUM_IDEN float labelled "Número de Identificación", FEC_INGR date, ACT_HORA
/// date-time, ACT_USUA text 8, ACT_ESTA text 1, BON_EMPL currency, ACT_IVO boolean, FOT_EMPL
/// blob (hidden from every chooser) and NOM_LARG text 60 (wider than 30).
inline void makeEmployees(data::ClientDataSet& ds, int rows)
{
    ds.setObjectName(QStringLiteral("QryEmpleados"));
    ds.addField(QStringLiteral("COD_EMPL"), FieldType::Float)->setDisplayLabel("Código");
    ds.addField(QStringLiteral("NOM_EMPL"), FieldType::String, 40)->setDisplayLabel("Nombre");
    data::Field* sal = ds.addField(QStringLiteral("SAL_EMPL"), FieldType::Float);
    sal->setDisplayLabel(QStringLiteral("Salario"));
    sal->setDisplayFormat(QStringLiteral("#,##0.00"));
    ds.addField(QStringLiteral("NUM_IDEN"), FieldType::Float)
        ->setDisplayLabel(QStringLiteral("Número de Identificación"));
    ds.addField(QStringLiteral("FEC_INGR"), FieldType::Date)->setDisplayLabel("Ingreso");
    ds.addField(QStringLiteral("ACT_HORA"), FieldType::DateTime);
    ds.addField(QStringLiteral("ACT_USUA"), FieldType::String, 8);
    ds.addField(QStringLiteral("ACT_ESTA"), FieldType::String, 1);
    ds.addField(QStringLiteral("BON_EMPL"), FieldType::Currency)->setDisplayLabel("Bono");
    ds.addField(QStringLiteral("ACT_IVO"), FieldType::Boolean)->setDisplayLabel("Activo");
    ds.addField(QStringLiteral("FOT_EMPL"), FieldType::Blob);
    ds.addField(QStringLiteral("NOM_LARG"), FieldType::String, 60)->setDisplayLabel("Largo");
    ds.createDataSet();
    for (int i = 1; i <= rows; ++i)
        ds.appendRecord({double(1000 + i), QStringLiteral("  Empleado %1  ").arg(i), 1234567.5 + i,
                         79000000.0 + i, QDate(2020, 1, 1).addDays(i),
                         QDateTime(QDate(2024, 3, 1), QTime(8, 30).addSecs(60 * i)),
                         QStringLiteral("ADMIN"), QStringLiteral("A"), 10.25 * i, i % 2 == 0,
                         QByteArray("\x01\x02"), QStringLiteral("x")});
    ds.mergeChangeLog();
    ds.first();
}

/// The workbook as openpyxl reads it (see read_xlsx.py); empty when the reader is missing.
inline QJsonObject readWorkbook(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {qEnvironmentVariable("ORV_SOURCE_DIR") + QStringLiteral("/tests/export/read_xlsx.py"),
             path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << "read_xlsx.py: " << p.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

/// Whether /usr/bin/python3 can read workbooks (Debian's python3-openpyxl).
inline bool haveOpenpyxl()
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QStringLiteral("import openpyxl")});
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

/// Answers the save dialog with `path` (or cancels it when `path` is empty).
inline void answerSaveDialog(testsupport::MessageAnswerer& answers, const QString& path,
                             int times = 1)
{
    answers.answerDialog(
        QStringLiteral("SaveDialog"),
        [path](QDialog& d) {
            if (path.isEmpty()) {
                d.reject();
                return int(QDialog::Rejected);
            }
            auto& fd = static_cast<QFileDialog&>(d);
            fd.selectFile(path);
            d.accept(); // QFileDialog's own accept, through the public slot of QDialog
            return d.result();
        },
        times);
}

/// Records the documents the exports hand to the desktop instead of opening them, on a desktop
/// that has a program for them.
class DesktopRecorder final : public QObject
{
    Q_OBJECT
public:
    DesktopRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~DesktopRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QStringList opened;
public slots:
    void open(const QUrl& url) { opened << url.toLocalFile(); }

private:
    orv::testsupport::DesktopPrograms m_programs;
};

/// LibreOffice's program, or empty when it is not installed.
inline QString soffice()
{
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

/// Opens `input` with LibreOffice (headless, with a profile of its own in `workDir`) through the
/// import filter `inFilter` (its own choice when empty) and saves it as `convertTo` (a file
/// extension, optionally followed by ":filter:options"); returns the file it wrote, or an empty
/// text after a test failure.
inline QString convertWithLibreOffice(const QString& input, const QString& extension,
                                      const QString& convertTo, const QString& workDir,
                                      const QString& inFilter = {})
{
    const QString outDir = QDir(workDir).filePath(QStringLiteral("libreoffice-out"));
    QDir().mkpath(outDir);
    QStringList args{QStringLiteral("-env:UserInstallation=file://") +
                         QDir(workDir).filePath(QStringLiteral("libreoffice-profile")),
                     QStringLiteral("--headless"), QStringLiteral("--norestore")};
    if (!inFilter.isEmpty())
        args << QStringLiteral("--infilter=") + inFilter;
    args << QStringLiteral("--convert-to") << convertTo << QStringLiteral("--outdir") << outDir
         << input;
    QProcess lo;
    lo.start(soffice(), args);
    if (!lo.waitForFinished(180000)) {
        ADD_FAILURE() << "LibreOffice no terminó";
        return {};
    }
    const QString out =
        QDir(outDir).filePath(QFileInfo(input).completeBaseName() + u'.' + extension);
    if (!QFile::exists(out)) {
        ADD_FAILURE() << "LibreOffice no escribió " << out.toStdString() << ": "
                      << lo.readAllStandardError().toStdString();
        return {};
    }
    return out;
}

inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace orv::exporting::test
