/*
 * Keeps a form's saved queries as one small profile file each, in a folder named after the owner
 * class. archivo() is the common way to a file for reading, writing, renaming and deleting: it
 * validates the name and picks the extension in use. Expressions and ordering go to separate
 * sections of the same file, so saving both takes two calls. The object holds only the folder path
 * and no loaded query.
 */
#include "query/ConsultasGuardadas.h"

#include "platform/Exceptions.h"
#include "platform/IniFile.h"
#include "platform/OrvanePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace orv::query {

namespace {
const QString kSql = QStringLiteral("SQL");
const QString kOrder = QStringLiteral("ORDER");
const QString kExtension = QStringLiteral(".qqb");
} // namespace

QString unirLineas(const QString& texto)
{
    // The + makes a CR LF pair one match, so it gives one blank and not two.
    static const QRegularExpression kSaltos(QStringLiteral("[\\r\\n]+"));
    QString s = texto;
    s.replace(kSaltos, QStringLiteral(" "));
    return s;
}

ConsultasGuardadas::ConsultasGuardadas(const QString& clasePropietario)
{
    // Checked before mapping because the class name becomes a folder in the path; a refused name
    // leaves no object built.
    validarNombre(clasePropietario);
    m_carpeta =
        platform::mapOrvanePath(QStringLiteral("c:\\Orvane\\Consultas\\") + clasePropietario);
}

void ConsultasGuardadas::validarNombre(const QString& nombre)
{
    if (nombre.trimmed().isEmpty() || nombre.contains(QLatin1String("..")) ||
        nombre.contains(QLatin1Char('/')) || nombre.contains(QLatin1Char('\\')) ||
        nombre.contains(QChar(0)))
        throw Exception(QStringLiteral("Nombre de consulta no válido: \"") + nombre +
                        QStringLiteral("\". No puede estar vacío ni contener \"..\", \"/\" o "
                                       "\"\\\"."));
}

QStringList ConsultasGuardadas::nombres() const
{
    QStringList out;
    const QDir dir(m_carpeta);
    if (!dir.exists())
        return out;
    const QFileInfoList archivos =
        dir.entryInfoList({QStringLiteral("*.qqb"), QStringLiteral("*.QQB")}, QDir::Files,
                          QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& f : archivos)
        out << f.fileName().left(f.fileName().size() - 4);
    // A.qqb beside A.QQB would give the name A twice.
    out.removeDuplicates();
    return out;
}

QString ConsultasGuardadas::archivo(const QString& nombre) const
{
    validarNombre(nombre);
    const QString ruta = m_carpeta + QLatin1Char('/') + nombre + kExtension;
    // Files copied from a Windows workstation may carry the extension in capitals.
    const QString mayusculas = m_carpeta + QLatin1Char('/') + nombre + kExtension.toUpper();
    // The lower-case file wins when both exist, and a name with no file yet gets the lower-case
    // path, so new queries are written there.
    if (!QFileInfo::exists(ruta) && QFileInfo::exists(mayusculas))
        return mayusculas;
    return ruta;
}

QString ConsultasGuardadas::nombreNuevo(int cantidad) const
{
    const QStringList usados = nombres();
    // With SQL001 and SQL003 saved and cantidad 2, the search starts at SQL003, finds it taken and
    // returns SQL004. The free SQL002 is not considered.
    for (int n = qMax(cantidad, 0) + 1;; ++n) {
        const QString nombre =
            QStringLiteral("SQL") + QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
        if (!usados.contains(nombre, Qt::CaseInsensitive))
            return nombre;
    }
}

void ConsultasGuardadas::GuardarExpresion(const QString& nombre, const QList<Fila>& filas) const
{
    platform::IniFile ini(archivo(nombre));
    for (const Fila& f : filas) {
        if (f.expresion.isEmpty())
            continue;
        // A profile value ends with its line, so a line break inside the expression would cut it
        // short.
        ini.writeString(kSql, f.columna, unirLineas(f.expresion.trimmed()));
    }
    if (!QFileInfo::exists(ini.fileName())) {
        // A query with no criteria still exists as a file, so that it is listed.
        QDir().mkpath(m_carpeta);
        QFile f(ini.fileName());
        if (!f.open(QIODevice::WriteOnly) || f.write("[SQL]\r\n") < 0)
            throw EInOutError(QStringLiteral("No se pudo guardar la consulta \"") + nombre +
                              QStringLiteral("\"."));
    }
}

void ConsultasGuardadas::GuardarOrdenamiento(const QString& nombre, const QStringList& items) const
{
    platform::IniFile ini(archivo(nombre));
    for (int i = 0; i < items.size(); ++i)
        ini.writeString(kOrder, QString::number(i), items[i]);
}

QList<ConsultasGuardadas::Fila> ConsultasGuardadas::leerExpresiones(const QString& nombre) const
{
    const platform::IniFile ini(archivo(nombre));
    QList<Fila> out;
    for (const QString& clave : ini.readSection(kSql))
        out << Fila{clave, ini.readString(kSql, clave)};
    return out;
}

QStringList ConsultasGuardadas::leerOrdenamiento(const QString& nombre) const
{
    const platform::IniFile ini(archivo(nombre));
    QStringList out;
    for (const QString& clave : ini.readSection(kOrder))
        out << ini.readString(kOrder, clave);
    return out;
}

bool ConsultasGuardadas::BorraConsulta(const QString& nombre) const
{
    // A name that is not allowed raises orv::Exception from archivo() instead of giving false.
    return QFile::remove(archivo(nombre));
}

void ConsultasGuardadas::renombrar(const QString& anterior, const QString& nuevo) const
{
    validarNombre(nuevo);
    const QString destino = archivo(nuevo.trimmed());
    const QString origen = archivo(anterior);
    // A change of case only, such as ventas to VENTAS, skips the duplicate test, since the query's
    // own name would be found in the listing.
    if (nuevo.trimmed().compare(anterior, Qt::CaseInsensitive) != 0 &&
        nombres().contains(nuevo.trimmed(), Qt::CaseInsensitive))
        throw Exception(QStringLiteral("Ya existe una consulta con el nombre \"") +
                        nuevo.trimmed() + QStringLiteral("\"."));
    if (origen == destino)
        return;
    // QFile::rename() does not overwrite, so an existing destination also ends in this error.
    if (!QFile::rename(origen, destino))
        throw EInOutError(QStringLiteral("No se pudo renombrar la consulta \"") + anterior +
                          QStringLiteral("\" a \"") + nuevo.trimmed() + QStringLiteral("\"."));
}

} // namespace orv::query
