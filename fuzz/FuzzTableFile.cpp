// The files the levels import reads: a text file as anyone may have saved it, or a workbook
// whose sheet and shared strings are the fuzzer's bytes (packed here into a valid package, so
// that the XML readers are reached rather than the zip's checksums). The first byte chooses.
#include "FuzzInput.h"
#include "import/TableFile.h"
#include "platform/Exceptions.h"

#include <QFile>
#include <QTemporaryDir>

#include <zip.h>

namespace {

const QByteArray kWorkbook =
    "<workbook xmlns:r=\"r\"><sheets><sheet name=\"H\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
    "</workbook>";
const QByteArray kRels =
    "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"x/sharedStrings\" Target=\"sharedStrings.xml\"/>"
    "</Relationships>";

bool writePackage(const QString& path, const QByteArray& sheet, const QByteArray& strings)
{
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        return false;
    const auto add = [&](const char* name, const QByteArray& bytes) {
        zip_file_add(z, name,
                     zip_source_buffer(z, bytes.constData(), zip_uint64_t(bytes.size()), 0),
                     ZIP_FL_OVERWRITE);
    };
    add("xl/workbook.xml", kWorkbook);
    add("xl/_rels/workbook.xml.rels", kRels);
    add("xl/worksheets/sheet1.xml", sheet);
    add("xl/sharedStrings.xml", strings);
    return zip_close(z) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("archivo"));
    const QByteArray input = orv::fuzz::bytes(data + 1, size - 1);
    QFile::remove(path);
    if (data[0] & 1) {
        // The sheet, then after the first NUL the shared strings.
        const qsizetype cut = input.indexOf('\0');
        if (!writePackage(path, cut < 0 ? input : input.left(cut),
                          cut < 0 ? QByteArray() : input.mid(cut + 1)))
            return 0;
    } else {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return 0;
        f.write(input);
    }
    orv::importing::TableFileLimits limits;
    limits.rows = 200;
    limits.columns = 32;
    limits.sharedStrings = 500;
    try {
        const orv::importing::TableFile t = orv::importing::readTableFile(path, limits);
        // What was read keeps to the limits.
        if (t.rows.size() >= limits.rows || t.header.size() > limits.columns)
            __builtin_trap();
        for (const orv::importing::TableRow& r : t.rows)
            if (r.cells.size() > limits.columns)
                __builtin_trap();
    } catch (const orv::Exception&) {
    }
    return 0;
}
