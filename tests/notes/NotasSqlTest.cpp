// The pure helpers of the notes: key text, mail body, file names.
#include "notes/NotasSql.h"

#include "data/ClientDataSet.h"
#include "data/Field.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace orv::notes {
namespace {

using data::FieldType;

// Checks two pure helpers of the notes, with no form or server involved. textoClave turns a field
// into key text according to its type, and cuerpoCorreo assembles a mail body from a plain
// structure, compared character by character because its line endings are mixed.
TEST(TextoClave, FollowsTheFieldType)
{
    data::ClientDataSet ds;
    ds.addField("ENTERO", FieldType::Integer);
    ds.addField("CORTO", FieldType::SmallInt);
    ds.addField("TEXTO", FieldType::String, 20);
    ds.addField("REAL", FieldType::Float);
    ds.addField("MOMENTO", FieldType::DateTime);
    ds.addField("LOGICO", FieldType::Boolean);
    ds.addField("MEMO", FieldType::Memo);
    ds.createDataSet();
    const QDateTime t(QDate(2026, 3, 15), QTime(10, 30));
    // Values follow the order of the addField calls. The text keeps its outer blanks and the
    // characters _ and %, which shows that it is neither trimmed nor escaped.
    ds.appendRecord({7, 12, QStringLiteral(" a_b% "), 2.5, t, true, QStringLiteral("largo")});
    EXPECT_EQ(textoClave(*ds.fieldByName("ENTERO")), "7");
    EXPECT_EQ(textoClave(*ds.fieldByName("CORTO")), "12");
    EXPECT_EQ(textoClave(*ds.fieldByName("TEXTO")), ds.fieldByName("TEXTO")->asString())
        << "strings go unchanged";
    EXPECT_EQ(textoClave(*ds.fieldByName("REAL")), ds.fieldByName("REAL")->asString());
    EXPECT_EQ(textoClave(*ds.fieldByName("MOMENTO")), ds.fieldByName("MOMENTO")->asString());
    EXPECT_FALSE(textoClave(*ds.fieldByName("MOMENTO")).isEmpty());
    // Boolean and memo fields yield an empty text even though both hold a value here.
    EXPECT_EQ(textoClave(*ds.fieldByName("LOGICO")), "");
    EXPECT_EQ(textoClave(*ds.fieldByName("MEMO")), "");
}

TEST(CuerpoCorreo, JoinsTheNoteInLinesThenListsTheFiles)
{
    ContenidoCorreo c;
    c.fechaAlerta = QStringLiteral("24/12/2026");
    c.prioridad = QStringLiteral("Media");
    // Lines are numbered by position and empty ones are dropped, so the first and third appear as
    // 1 and 3.
    c.lineas = {QStringLiteral("uno"), QString(), QStringLiteral("tres"), QString(), QString()};
    // The lone LF after "segunda" comes out as CR LF, like the break that already was one.
    c.texto = QStringLiteral("libre\r\nsegunda\nfin");
    // The file name is what follows the last slash or backslash, whichever system the path came
    // from. A missing description still leaves its closing CR.
    c.archivos = {{QStringLiteral("/home/ana/informe.pdf"), QStringLiteral("El informe")},
                  {QStringLiteral("C:\\Docs\\acta.doc"), QString()}};
    EXPECT_EQ(cuerpoCorreo(c), QStringLiteral("\r\n"
                                              "Fecha: 24/12/2026\r\n"
                                              "Prioridad: Media\r\n"
                                              "\r\n"
                                              "1: uno\r\n"
                                              "3: tres\r\n"
                                              "Texto: \r\n"
                                              "libre\r\n"
                                              "segunda\r\n"
                                              "fin\r\n"
                                              "\r"
                                              "\rArchivo: informe.pdf\rEl informe"
                                              "\rArchivo: acta.doc\r"));
}

TEST(CuerpoCorreo, AnEmptyNoteStillHasItsBlankLines)
{
    // The date, priority and text labels vanish with their values, leaving one CR LF and the CR
    // that precedes the file list.
    EXPECT_EQ(cuerpoCorreo({}), QStringLiteral("\r\n\r"));
}

} // namespace
} // namespace orv::notes
