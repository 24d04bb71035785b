/*
 * Writes an amount of money in Spanish capital words, with currency texts taken from the company's
 * row or, failing that, from an ini file. convertir loads the texts, checks the amount, splits it
 * into whole part and hundredths and joins the pieces. deletrear spells whole numbers, handing up
 * to nine digits to deletrearDigitos and cutting longer ones into groups first. A spelled number
 * ends in a space, so callers append the next word directly. m_textos lives on between calls and
 * keeps its contents when neither source can be read.
 */
#include "reports/MontoEscrito.h"

#include "data/ClientDataSet.h"
#include "data/Dataset.h"
#include "data/Field.h"
#include "platform/Exceptions.h"
#include "platform/IniFile.h"
#include "platform/OrvanePath.h"

#include <QFileInfo>

#include <cmath>

namespace orv::reports {

namespace {

// Words for one digit as unit, ten and hundred. The row is digit - 1, so 0 has no row and must be
// ruled out before indexing.
struct Unidades
{
    const char* lStUnidad;
    const char* lStDecena;
    const char* lStcentena;
};

// rStUnidades: digits 1 to 9.
const Unidades rStUnidades[9] = {
    {"UN", "DIEZ", "CIEN"},
    {"DOS", "VEINTE", "DOSCIENTOS"},
    {"TRES", "TREINTA", "TRESCIENTOS"},
    {"CUATRO", "CUARENTA", "CUATROCIENTOS"},
    {"CINCO", "CINCUENTA", "QUINIENTOS"},
    {"SEIS", "SESENTA", "SEISCIENTOS"},
    {"SIETE", "SETENTA", "SETECIENTOS"},
    {"OCHO", "OCHENTA", "OCHOCIENTOS"},
    {"NUEVE", "NOVENTA", "NOVECIENTOS"},
};

// Indexed by the unit digit less one: 11 is entry 0, 19 is entry 8.
const char* const kDieces[9] = {"ONCE",      "DOCE",       "TRECE",     "CATORCE",   "QUINCE",
                                "DIECISEIS", "DIECISIETE", "DIECIOCHO", "DIECINUEVE"};

// The largest integer part whose plain digits fit the sixteen-character buffer.
constexpr qint64 kMaximo = 999'999'999'999'999;

QString L(const char* s)
{
    return QString::fromLatin1(s);
}

// The spelling of up to nine digits, group by group from the right.
QString deletrearDigitos(const QString& d)
{
    // Expects one to nine digits without leading zeros and puts each new word in front of the
    // result. 1234567 is read as 567, 234 and 1, giving "UN MILLON DOSCIENTOS TREINTA Y CUATRO MIL
    // QUINIENTOS SESENTA Y SIETE ".
    const int n = int(d.size());
    auto digit = [&](int i) { return d[i].digitValue(); };
    QString result;
    QString pendiente; // scale words waiting for their group's first word
    auto put = [&](const QString& word, bool conEscala) {
        // The scale word goes in just before its group's first word, so it lands between the
        // groups: in 5020, "MIL " is put before "VEINTE ", then "CINCO " before that.
        if (conEscala && !pendiente.isEmpty()) {
            result = pendiente + result;
            pendiente.clear();
        }
        result = word + result;
    };
    int grupo = 0;
    int i = n - 1;
    while (i >= 0) {
        const int base = i; // units place of this group
        const int u = digit(base);
        const int t = base - 1 >= 0 ? digit(base - 1) : 0;
        const int h = base - 2 >= 0 ? digit(base - 2) : 0;
        int next = base - 3;
        // Units.
        bool tensDone = false;
        if (u != 0) {
            if (base == 0) {
                put(L(rStUnidades[u - 1].lStUnidad) + QLatin1Char(' '), true);
            } else if (t == 1) {
                put(L(kDieces[u - 1]) + QLatin1Char(' '), true);
                // Eleven to nineteen are one word for two digits, so the tens step must not run.
                tensDone = true;
            } else {
                put(L(rStUnidades[u - 1].lStUnidad) + QLatin1Char(' '), true);
            }
        }
        // Tens.
        if (!tensDone && base - 1 >= 0 && t != 0) {
            // 20 is "VEINTE ", 21 joins "VEINTI" and "UN ", and 35 is linked as "TREINTA Y CINCO
            // ".
            if (u == 0)
                put(L(rStUnidades[t - 1].lStDecena) + QLatin1Char(' '), true);
            else if (t == 1)
                put(QStringLiteral("DIESCI"), true);
            else if (t == 2)
                put(QStringLiteral("VEINTI"), true);
            else
                put(L(rStUnidades[t - 1].lStDecena) + QStringLiteral(" Y "), true);
        }
        // Hundreds.
        if (base - 2 >= 0 && h != 0) {
            // A round hundred is CIEN, otherwise CIENTO; only this group's digits count, so 100000
            // gives "CIEN MIL ".
            if (h == 1)
                put(t != 0 || u != 0 ? QStringLiteral("CIENTO  ") : QStringLiteral("CIEN "), true);
            else
                put(L(rStUnidades[h - 1].lStcentena) + QLatin1Char(' '), true);
        }
        // The scale word of the next group, put in front of what is already waiting.
        if (next >= 0) {
            QString escala;
            if (grupo == 0) {
                if (n <= 6) {
                    escala = QStringLiteral("MIL ");
                } else {
                    // MIL appears only if the thousands have a digit other than 0. With the last
                    // six digits all zero, DE takes its place: 1000000 gives "UN MILLON DE ", but
                    // 1000005 gives "UN MILLON CINCO ".
                    bool milesConDigitos = false;
                    for (int k = std::max(0, next - 2); k <= next; ++k)
                        milesConDigitos = milesConDigitos || digit(k) != 0;
                    const bool primeroCero = u == 0 && t == 0 && h == 0;
                    escala = milesConDigitos ? QStringLiteral("MIL ")
                             : primeroCero   ? QStringLiteral("DE ")
                                             : QString();
                }
            } else if (grupo == 1) {
                // The length test keeps 11000000 plural although it also starts with 1.
                escala = (n == 7 && digit(0) == 1) ? QStringLiteral("MILLON ")
                                                   : QStringLiteral("MILLONES ");
            }
            pendiente = escala + pendiente;
        }
        ++grupo;
        i = next;
    }
    return result;
}

// Below a thousand, for the groups of the large amounts.
QString cientos(int n)
{
    return n == 0 ? QString() : deletrearDigitos(QString::number(n));
}

// Below a million inside the millions of a large amount: "MIL " alone for one thousand, as
// "MIL MILLONES" reads.
QString milesDeMillon(int n)
{
    // 1234 starts with "MIL DOSCIENTOS ", whereas deletrearDigitos starts the same digits with "UN
    // MIL ".
    const int miles = n / 1000, resto = n % 1000;
    QString s;
    if (miles == 1)
        s = QStringLiteral("MIL ");
    else if (miles > 1)
        s = cientos(miles) + QStringLiteral("MIL ");
    return s + cientos(resto);
}

} // namespace

// Returns an empty text for zero and negative numbers and throws EConvertError above kMaximo.
// 2500000000 splits into 2500 millions and no rest, giving "DOS MIL QUINIENTOS MILLONES DE ".
QString MontoEscrito::deletrear(qint64 numero)
{
    if (numero <= 0)
        return QString();
    if (numero < 1'000'000'000)
        return deletrearDigitos(QString::number(numero));
    if (numero > kMaximo)
        throw EConvertError(
            QStringLiteral("El monto es demasiado grande para escribirlo en letras (máximo "
                           "999.999.999.999.999)."));
    // Ten digits and more: billions of a million million, then millions, then the rest as
    // below a million.
    const int billones = int(numero / 1'000'000'000'000);
    const int millones = int((numero / 1'000'000) % 1'000'000);
    const qint64 resto = numero % 1'000'000;
    QString s;
    if (billones > 0)
        s += cientos(billones) +
             (billones == 1 ? QStringLiteral("BILLON ") : QStringLiteral("BILLONES "));
    if (millones > 0)
        s += milesDeMillon(millones) +
             (millones == 1 ? QStringLiteral("MILLON ") : QStringLiteral("MILLONES "));
    if (resto > 0)
        s += deletrearDigitos(QString::number(resto));
    else
        s += QStringLiteral("DE ");
    return s;
}

QString MontoEscrito::seccionMonto(int perfil)
{
    return perfil == 1 ? QStringLiteral("MONTO")
                       : QStringLiteral("MONTO") + QString::number(perfil);
}

// Turns a std::exception into false so that the caller can fall back to the file. The dataset
// passed in is closed, gets a new statement and stays open on success.
bool MontoEscrito::cargarDeEmpresa(int codEmpresa, data::Dataset* dataset)
{
    try {
        if (!dataset)
            throw Exception(QStringLiteral("DataSet No Asignado"));
        dataset->close();
        // The company code is an integer: the statement cannot carry anything else.
        const QString sql =
            QStringLiteral("SELECT UNI_DADE, UNI_DADS, CEN_TAVO, TER_MINA, FOR_CTVO  FROM GN_EMPRE "
                           "WHERE COD_EMPR = ") +
            QString::number(codEmpresa);
        if (auto* cds = qobject_cast<data::ClientDataSet*>(dataset)) {
            cds->setCommandText(sql);
        } else if (dataset->property("SQL").isValid()) {
            dataset->setProperty("SQL", QStringList{sql});
        } else {
            throw Exception(QStringLiteral("DataSet No Asignado"));
        }
        dataset->open();
        // A missing column is an error, while a null value takes the fallback.
        auto texto = [&](const char* column, const char* fallback) {
            data::Field* f = dataset->findField(QString::fromLatin1(column));
            if (!f)
                throw Exception(QStringLiteral("Campo No Asignado"));
            return f->isNull() ? QString::fromLatin1(fallback) : f->asString();
        };
        // Filled apart and assigned at the end, so a failure halfway leaves m_textos untouched.
        Textos t;
        t.unidad = texto("UNI_DADE", "PESO");
        t.unidades = texto("UNI_DADS", "PESOS");
        t.centavos = texto("CEN_TAVO", "CENTAVOS");
        t.terminal = texto("TER_MINA", "MCTE");
        t.formatoCentavo = texto("FOR_CTVO", "$U");
        m_textos = t;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Returns false and changes nothing without the file. The fallbacks for absent keys repeat those
// of cargarDeEmpresa, so keep both lists alike.
bool MontoEscrito::cargarDeArchivo()
{
    const QString archivo =
        platform::mapOrvanePath(QStringLiteral("c:\\Orvane\\Version\\textos.ini"));
    if (!QFileInfo::exists(archivo))
        return false;
    platform::IniFile ini(archivo);
    const QString s = seccionMonto(m_perfil);
    m_textos.unidad = ini.readString(s, QStringLiteral("unidad"), QStringLiteral("PESO"));
    m_textos.unidades = ini.readString(s, QStringLiteral("unidades"), QStringLiteral("PESOS"));
    m_textos.centavos = ini.readString(s, QStringLiteral("Centavos"), QStringLiteral("CENTAVOS"));
    m_textos.terminal = ini.readString(s, QStringLiteral("terminal"), QStringLiteral("MCTE"));
    m_textos.formatoCentavo =
        ini.readString(s, QStringLiteral("formato_centavo"), QStringLiteral("$U"));
    return true;
}

void MontoEscrito::cargarTextos(int codEmpresa, data::Dataset* dataset)
{
    if (!cargarDeEmpresa(codEmpresa, dataset))
        cargarDeArchivo();
}

// The texts are loaded before the amount is tested because the zero answer uses them too. That
// answer ends with the terminal text, without the closing stars.
QString MontoEscrito::convertir(double monto, int codEmpresa, data::Dataset* dataset)
{
    cargarTextos(codEmpresa, dataset);
    // NaN and infinities must be stopped before the conversion to an integer, which is undefined
    // for them.
    if (!std::isfinite(monto))
        throw EConvertError(QStringLiteral("El monto no es un número válido."));
    if (monto == 0)
        return QStringLiteral("CERO ") + m_textos.unidades + QLatin1Char(' ') + m_textos.terminal;
    QString signo;
    if (monto < 0) {
        signo = QStringLiteral("MENOS ");
        monto = -monto;
    }
    const double entero = std::trunc(monto);
    // kMaximo is below 2^53, so a double holds it exactly and the comparison is precise.
    if (entero > double(kMaximo))
        throw EConvertError(
            QStringLiteral("El monto es demasiado grande para escribirlo en letras (máximo "
                           "999.999.999.999.999)."));
    const auto parteEntera = qint64(entero);
    // Halves go to the even neighbour (the processor's default rounding).
    const auto centavos = qint64(std::nearbyint((monto - entero) * 100));
    // Rounding to even turns 0.125 into 12 hundredths and 0.375 into 38. This part stays empty
    // when the count is 0.
    QString parteCentavos;
    if (centavos != 0) {
        const QString& formato = m_textos.formatoCentavo;
        // This format asks for words: 50 hundredths give "CON CINCUENTA " followed by the cents
        // text.
        if (formato == QLatin1String("$U")) {
            parteCentavos =
                QStringLiteral("CON ") + deletrear(centavos) + m_textos.centavos + QLatin1Char(' ');
        } else {
            // The first U marks where the digits go: a format "U/100" with 25 gives "25/100".
            const qsizetype u = formato.indexOf(QLatin1Char('U'));
            if (u >= 0) {
                QString texto = formato;
                texto.replace(u, 1, QString::number(centavos));
                parteCentavos = QStringLiteral("CON ") + texto + QLatin1Char(' ') +
                                m_textos.centavos + QLatin1Char(' ');
            } else {
                parteCentavos = QStringLiteral("CON ") + QString::number(centavos) +
                                m_textos.centavos + QLatin1Char(' ');
            }
        }
    }
    return signo + deletrear(parteEntera) + m_textos.unidades + QLatin1Char(' ') + parteCentavos +
           QLatin1Char(' ') + m_textos.terminal + QStringLiteral(" *****");
}

// Without a dataset the company load fails, so the ini file is consulted on each call. The static
// object is shared and convertir changes it, so calls must not overlap between threads.
QString ValorEscrito(double monto)
{
    static MontoEscrito monto_;
    return monto_.convertir(monto, 0, nullptr);
}

} // namespace orv::reports
