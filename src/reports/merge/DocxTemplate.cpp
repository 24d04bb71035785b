/*
 * Creates an empty Word document from XML parts held as constants. crearPlantillaVacia() adds each
 * entry of the table to a new zip package, which libzip writes out on closing. Any failure
 * discards the archive and ends in an EInOutError that carries the path and the reason. The part
 * names, content types and relationships refer to each other, so a part that is renamed or added
 * has to be changed in all of them.
 */
#include "reports/merge/DocxTemplate.h"

#include "platform/Exceptions.h"

#include <QByteArray>
#include <QFile>

#include <zip.h>

namespace orv::reports::merge {

namespace {

// Page size and margins in twentieths of a point: Letter is 8.5 x 11 inches; 30 mm = 1701,
// 25 mm = 1417 (1 mm = 1440 / 25.4).
constexpr const char* kContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
    R"(<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>)"
    R"(<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>)"
    R"(<Override PartName="/docProps/app.xml" ContentType="application/vnd.openxmlformats-officedocument.extended-properties+xml"/>)"
    R"(</Types>)";

// Relationships of the package itself, through which a reader finds the main document and the two
// property parts. These targets are relative to the package root.
constexpr const char* kRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/>)"
    R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties" Target="docProps/app.xml"/>)"
    R"(</Relationships>)";

// Relationships of word/document.xml. The target is relative to that part's folder, so
// "styles.xml" means word/styles.xml.
constexpr const char* kDocumentRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
    R"(</Relationships>)";

// One empty paragraph followed by the section properties, which must be the last element of the
// body. The sizes follow the twentieths of a point above: 8.5 x 1440 = 12240 and 11 x 1440 =
// 15840, and the header and footer distance of 709 is about 12.5 mm.
constexpr const char* kDocument =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<w:body><w:p/>)"
    R"(<w:sectPr><w:pgSz w:w="12240" w:h="15840"/>)"
    R"(<w:pgMar w:top="1417" w:right="1701" w:bottom="1417" w:left="1701" w:header="709" )"
    R"(w:footer="709" w:gutter="0"/><w:cols w:space="708"/></w:sectPr>)"
    R"(</w:body></w:document>)";

// Font sizes here are in half points, so 20 is 10 pt. Paragraphs that name no style take Normal,
// which adds nothing to these document defaults.
constexpr const char* kStyles =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
    R"(<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Arial" w:hAnsi="Arial" )"
    R"(w:cs="Arial"/><w:sz w:val="20"/><w:lang w:val="es-CO"/></w:rPr></w:rPrDefault>)"
    R"(<w:pPrDefault/></w:docDefaults>)"
    R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/>)"
    R"(</w:style></w:styles>)";

// The title has an accented letter, so the compiled string must be UTF-8 to match the encoding its
// XML declares.
constexpr const char* kCore =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" )"
    R"(xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" )"
    R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">)"
    R"(<dc:title>Combinación con Word</dc:title></cp:coreProperties>)";

constexpr const char* kApp =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties">)"
    R"(<Application>Orvane</Application></Properties>)";

// Both pointers refer to string literals, which live as long as the program; the archive relies on
// this until it is closed.
struct Parte
{
    const char* nombre;
    const char* contenido;
};

// The paths must match the overrides in the content types and the relationship targets exactly.
// The two .rels entries are covered by the default for their extension.
const Parte kPartes[] = {
    {"[Content_Types].xml", kContentTypes},
    {"_rels/.rels", kRels},
    {"word/document.xml", kDocument},
    {"word/_rels/document.xml.rels", kDocumentRels},
    {"word/styles.xml", kStyles},
    {"docProps/core.xml", kCore},
    {"docProps/app.xml", kApp},
};

// Does not return, so callers must release the archive and copy the error text before calling it.
[[noreturn]] void fallo(const QString& ruta, const QString& detalle)
{
    throw EInOutError(
        QStringLiteral("No fue posible crear la plantilla %1: %2").arg(ruta, detalle));
}

// Copies the message into a QString, because the text belongs to the error object and goes away
// with it.
QString textoError(zip_error_t* e)
{
    return QString::fromLocal8Bit(zip_error_strerror(e));
}

} // namespace

void crearPlantillaVacia(const QString& ruta)
{
    // Gives a clear message in the common case. ZIP_EXCL below still refuses a file that appears
    // after this check.
    if (QFile::exists(ruta))
        fallo(ruta, QStringLiteral("el archivo ya existe"));
    const QByteArray nativa = QFile::encodeName(ruta);
    int codigo = 0;
    // libzip writes the package to a temporary file beside the target and renames it into
    // place on zip_close: a failure leaves no half-written document.
    zip_t* z = zip_open(nativa.constData(), ZIP_CREATE | ZIP_EXCL, &codigo);
    if (!z) {
        // No archive exists to ask for its error after a failed open, so the code is wrapped in a
        // temporary error object, which is released once its text is copied.
        zip_error_t e;
        zip_error_init_with_code(&e, codigo);
        const QString detalle = textoError(&e);
        zip_error_fini(&e);
        fallo(ruta, detalle);
    }
    for (const Parte& p : kPartes) {
        // The final 0 tells libzip not to free the buffer. It does not copy it either, and reads
        // it only in zip_close().
        zip_source_t* src = zip_source_buffer(z, p.contenido, qstrlen(p.contenido), 0);
        if (!src || zip_file_add(z, p.nombre, src, ZIP_FL_ENC_UTF_8) < 0) {
            // The archive takes over the source only when zip_file_add() succeeds, so after a
            // failure it must be freed here.
            if (src)
                zip_source_free(src);
            // Read before zip_discard(), which destroys the archive and the error inside it.
            const QString detalle = textoError(zip_get_error(z));
            zip_discard(z);
            fallo(ruta, detalle);
        }
    }
    // The parts are actually written here, so a full disk or a denied folder can show up only now.
    // A failed close leaves the archive open, and it must still be discarded.
    if (zip_close(z) < 0) {
        const QString detalle = textoError(zip_get_error(z));
        zip_discard(z);
        fallo(ruta, detalle);
    }
}

} // namespace orv::reports::merge
