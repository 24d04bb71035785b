/*
 * Turns a dataset and a stored list of field codes into the tab-delimited file of a merge, and
 * proposes numbers, names and folders for new definitions. generarListas resolves the stored list
 * into parallel codes and titles, which escribirArchivoDatos takes to write the title line and
 * then one line per record. Each line passes through lineaArchivo and valorArchivo, which keep
 * separators out of the values, and then through escribir. File failures end in errorArchivo, and
 * the target changes only at the final commit.
 */
#include "reports/merge/MergeDataFile.h"

#include "data/Dataset.h"
#include "data/Field.h"
#include "dialogs/TFrmInfoP50.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/MessageService.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace orv::reports::merge {

namespace {

const QString kErrorCreando = QStringLiteral(
    "Error Creando el Archivo de Datos. Verifique que el Directorio Exista y que el Nombre del "
    "Archivo este Correcto.");

[[noreturn]] void errorArchivo(const QString& detalle)
{
    throw EInOutError(kErrorCreando + QStringLiteral("\n\n") + detalle);
}

QString dosCifras(int n)
{
    // Two is a minimum width: 7 gives "07", 12 gives "12" and 123 stays "123".
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

/// Restores the dataset's controls and its first record however the walk ends.
struct Congelado
{
    data::Dataset& ds;
    explicit Congelado(data::Dataset& d) : ds(d) { ds.disableControls(); }
    ~Congelado()
    {
        // A destructor must not let an exception out, or the program terminates. Swallowing it
        // here also makes sure that the controls are enabled again when going back to the first
        // record fails.
        try {
            ds.first();
        } catch (...) {
        }
        ds.enableControls();
    }
    // A copy would enable the controls a second time when destroyed.
    Congelado(const Congelado&) = delete;
    Congelado& operator=(const Congelado&) = delete;
};

void escribir(QSaveFile& f, const QString& linea)
{
    const QByteArray bytes = linea.toUtf8() + QByteArrayLiteral("\r\n");
    // The comparison is in UTF-8 bytes, not characters. A short write counts as a failure just as
    // -1 does.
    if (f.write(bytes) != bytes.size())
        errorArchivo(f.errorString());
}

} // namespace

// "COD_NIVE, ,NOM_GRAE" yields two names, as the blank piece is skipped. Order and repetitions are
// kept, and each found code is appended together with its title so the two lists stay parallel.
CamposCombinacion generarListas(const QString& pStListaCampos, const data::Dataset& dataset)
{
    CamposCombinacion r;
    QString resto = pStListaCampos;
    while (!resto.trimmed().isEmpty()) {
        const qsizetype coma = resto.indexOf(QLatin1Char(','));
        const QString codigo = (coma < 0 ? resto : resto.left(coma)).trimmed();
        // After the last name the rest becomes empty, which ends the loop.
        resto = coma < 0 ? QString() : resto.mid(coma + 1);
        if (codigo.isEmpty())
            continue;
        if (const data::Field* f = dataset.findField(codigo)) {
            r.codigos << codigo;
            r.titulos << f->displayLabel();
        } else {
            r.omitidos << codigo;
        }
    }
    return r;
}

// The counterpart of generarListas. An empty code would leave two commas in a row, which that
// function skips when reading back.
QString listaCampos(const QStringList& codigos)
{
    QStringList limpios;
    limpios.reserve(codigos.size());
    for (const QString& c : codigos)
        limpios << c.trimmed();
    return limpios.join(QLatin1Char(','));
}

QString valorArchivo(const QString& value)
{
    QString v = value;
    // A CR LF pair becomes one blank, a lone CR, LF or tab one blank each.
    v.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    // U+2028 and U+2029 are the Unicode line and paragraph separators. "A", tab, "B", CR LF, "C"
    // comes out as "A B C".
    for (QChar& c : v)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n') ||
            c == QChar(0x2028) || c == QChar(0x2029))
            c = QLatin1Char(' ');
    return v;
}

// An empty value still gets its tab and so keeps its column: "A", "" and "C" give A, two tabs, C
// and a final tab.
QString lineaArchivo(const QStringList& values)
{
    QString linea;
    for (const QString& v : values) {
        linea += valorArchivo(v);
        linea += QLatin1Char('\t');
    }
    return linea;
}

QString nombrePropuesto(int numero)
{
    return QStringLiteral("Combinación Word ") + QString::number(numero);
}

QString archivoDatosPropuesto(int numero, const QString& forma)
{
    return QStringLiteral("CW_Data") + dosCifras(numero) + QLatin1Char('_') + forma +
           QStringLiteral(".txt");
}

QString plantillaPropuesta(int numero, const QString& forma)
{
    return QStringLiteral("CW_Plan") + dosCifras(numero) + QLatin1Char('_') + forma +
           QStringLiteral(".docx");
}

int numeroPropuesto(const QList<int>& usados)
{
    // With 1 and 3 in use the search starts at 3, finds it taken and returns 4; the gap at 2 is
    // not filled. With none in use it returns 1.
    int n = int(usados.size()) + 1;
    while (usados.contains(n))
        ++n;
    return n;
}

QString carpetaPredeterminada()
{
    // Qt reads the desktop folder from the XDG user-dirs settings (user-dirs.dirs).
    QString escritorio = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (escritorio.isEmpty())
        escritorio = QDir::homePath() + QStringLiteral("/Desktop");
    const QString carpeta = QDir(escritorio).filePath(QStringLiteral("Orvane Combinacion Word"));
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(carpeta))
        return {};
    return carpeta + QLatin1Char('/');
}

// "/home/u/a.txt" gives "/home/u/" and "a.txt". A bare name has an empty folder, and a path ending
// in "/" has an empty file name.
RutaPartida partirRuta(const QString& ruta)
{
    const QString r = ruta.trimmed();
    const qsizetype barra = r.lastIndexOf(QLatin1Char('/'));
    if (barra < 0)
        return {QString(), r};
    return {r.left(barra + 1), r.mid(barra + 1)};
}

Escritura escribirArchivoDatos(const QString& pStArchivo, data::Dataset* dataset,
                               const QStringList& pStlCodigos, const QStringList& pStlTitulos,
                               QWidget* owner)
{
    if (!dataset)
        throw Exception(QStringLiteral("No Ha Sido Asignado SQL Interno."));
    // Comes after the null check because it uses the dataset at once. From here on every exit, a
    // declined overwrite included, returns to the first record.
    Congelado congelado(*dataset);

    QList<const data::Field*> campos;
    QStringList titulos;
    // `i` counts positions in the original lists, so a skipped code does not shift the titles: if
    // the second of three codes is missing, the third still takes title 2, counting from 0. A
    // title list that is too short falls back on the field's label.
    for (qsizetype i = 0; i < pStlCodigos.size(); ++i) {
        const data::Field* f = dataset->findField(pStlCodigos[i].trimmed());
        if (!f)
            continue; // never a column under another field's title
        campos << f;
        titulos << (i < pStlTitulos.size() ? pStlTitulos[i] : f->displayLabel());
    }

    const QFileInfo info(pStArchivo);
    if (info.exists()) {
        if (info.isDir())
            errorArchivo(QStringLiteral("%1 es una carpeta.").arg(pStArchivo));
        const int r = platform::MessageService::messageBox(
            QStringLiteral("Desea Sobreescribir el Archivo de Datos Existente?"),
            platform::Application::instance().title(),
            platform::MB_YESNO | platform::MB_ICONQUESTION);
        if (r != platform::IDYES)
            return Escritura::Declinada;
    }

    // The old file is replaced by a rename once the new one is on disk, never overwritten in
    // place: a failure half-way leaves it as it was.
    QSaveFile archivo(pStArchivo);
    // Without the fallback, open() fails when no temporary file can be created in the target
    // folder, instead of writing straight onto the old file.
    archivo.setDirectWriteFallback(false);
    if (!archivo.open(QIODevice::WriteOnly))
        errorArchivo(archivo.errorString());
    escribir(archivo, lineaArchivo(titulos));

    Escritura resultado = Escritura::Completa;
    {
        dialogs::TFrmInfoP50 info(owner);
        info.Inicializar(dataset->recordCount(), true);
        QStringList valores;
        for (dataset->first(); !dataset->eof(); dataset->next()) {
            // Checked before each record, so a stop never cuts a line in half: stopping after
            // three records leaves the title line and three full lines.
            if (!info.FContinuarProceso) {
                resultado = Escritura::Detenida;
                break;
            }
            info.NombreItemActual(QStringLiteral("Generando Registros..."));
            info.MensajeDelProceso(QStringLiteral("Combinación con Word"));
            valores.clear();
            // The same field pointers are read again on each record, since they give the value of
            // the current one.
            for (const data::Field* f : campos)
                valores << f->displayText();
            escribir(archivo, lineaArchivo(valores));
            info.ItemActualTerminado();
        }
        info.Finalizar();
        info.close();
    }
    // Also reached after a stop, which keeps the partial file. An exception before this point
    // destroys the uncommitted QSaveFile, and that discards the temporary file.
    if (!archivo.commit())
        errorArchivo(archivo.errorString());
    return resultado;
}

} // namespace orv::reports::merge
