/*
 * Writes a dataset to disk as tab-separated text or as the data layer's XML packet. For text,
 * camposTexto() picks the columns once, then each label and value passes through valorTexto() on
 * its way into a line. Lines go to a temporary file that is committed only after a successful
 * flush and close; a failed write raises an exception before that point.
 */
#include "export/TextExport.h"

#include "data/ClientDataSet.h"
#include "data/Dataset.h"
#include "dialogs/TFrmEspera.h"
#include "export/ExportFiles.h"
#include "export/ExportProgress.h"
#include "platform/Application.h"
#include "platform/CursorGuard.h"
#include "platform/Exceptions.h"

#include <QFile>

#include <memory>

namespace orv::exporting {

namespace {
constexpr int kShowAfterMs = 300;
constexpr int kStepRows = 500;
constexpr int kXmlWaitRows = 10000;
} // namespace

QList<const data::Field*> camposTexto(const data::Dataset& dataset, bool auditor)
{
    QList<const data::Field*> out;
    for (const data::Field* f : dataset.fields()) {
        if (f->fieldKind() != data::FieldKind::Data)
            continue;
        // Compared in upper case, so act_usua is held back as well.
        const QString name = f->fieldName().toUpper();
        if (!auditor && (name == QLatin1String("ACT_USUA") || name == QLatin1String("ACT_HORA") ||
                         name == QLatin1String("ACT_ESTA")))
            continue;
        out << f;
    }
    return out;
}

QString valorTexto(const QString& displayText)
{
    bool quote = false;
    for (QChar c : displayText)
        if (c == u'\t' || c == u'\r' || c == u'\n' || c == u'"') {
            quote = true;
            break;
        }
    if (!quote)
        return displayText;
    QString out = displayText;
    // Inner quotes are doubled before the outer pair is added, or that pair would be doubled too:
    // 5" x 3 becomes "5"" x 3".
    out.replace(u'"', QStringLiteral("\"\""));
    return u'"' + out + u'"';
}

void exportarTexto(data::Dataset& dataset, const QString& fileName, bool auditor, bool titulos)
{
    platform::CursorGuard busy;
    const QList<const data::Field*> fields = camposTexto(dataset, auditor);
    TargetFile target(fileName);
    // Declared after target, so on an exception the file is closed before target is destroyed.
    QFile out(target.tempPath());
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EInOutError(QStringLiteral("No se puede escribir el archivo %1: %2")
                              .arg(fileName, out.errorString()));
    // A closed dataset counts as having no rows, which leaves an empty file or the title line
    // alone.
    const int rows = dataset.active() ? dataset.recordCount() : 0;
    ExportProgress progress(platform::Application::instance().dialogParent(),
                            QStringLiteral("Exportando a Texto, espere por favor."), rows,
                            kShowAfterMs);
    DatasetFreeze freeze(dataset, false);
    QString line;
    if (titulos) {
        QStringList labels;
        for (const data::Field* f : fields)
            labels << valorTexto(f->displayLabel());
        line = labels.join(u'\t') + QStringLiteral("\r\n");
        if (out.write(line.toUtf8()) < 0)
            throw EInOutError(QStringLiteral("No se puede escribir el archivo %1: %2")
                                  .arg(fileName, out.errorString()));
    }
    for (int r = 0; r < rows; ++r) {
        line.clear();
        for (qsizetype k = 0; k < fields.size(); ++k) {
            if (k > 0)
                line += u'\t';
            line += valorTexto(dataset.displayTextAt(r, fields[k]));
        }
        line += QStringLiteral("\r\n");
        if (out.write(line.toUtf8()) < 0)
            throw EInOutError(QStringLiteral("No se puede escribir el archivo %1: %2")
                                  .arg(fileName, out.errorString()));
        // With 1200 rows this reports at 500 and 1000; the last 200 go unreported.
        if ((r + 1) % kStepRows == 0)
            progress.step(r + 1);
    }
    // QFile buffers what it is given, so a full disk may show up only here; it must be checked
    // before commit().
    if (!out.flush())
        throw EInOutError(QStringLiteral("No se puede escribir el archivo %1: %2")
                              .arg(fileName, out.errorString()));
    out.close();
    target.commit();
}

void exportarXml(data::ClientDataSet& dataset, const QString& fileName)
{
    platform::CursorGuard busy;
    // The packet is written in one call that cannot report rows: a large one shows the wait
    // form (without a stop) for the time it takes.
    std::unique_ptr<dialogs::TFrmEspera> espera;
    // 9999 records are saved without the form, 10000 with it. The form lives until the function
    // returns or saveToFile() throws.
    if (dataset.active() && dataset.recordCount() >= kXmlWaitRows) {
        espera =
            std::make_unique<dialogs::TFrmEspera>(platform::Application::instance().dialogParent());
        espera->setMensaje(QStringLiteral("Exportando a XML, espere por favor."));
        espera->mostrar();
    }
    // The data layer writes the packet under a temporary name and renames it at the end.
    dataset.saveToFile(fileName);
}

} // namespace orv::exporting
