// The report design reader: designs kept in files and blob columns, written by anyone. A design
// that reads must write and read again to the same design.
#include "FuzzInput.h"
#include "reports/engine/DesignXml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    namespace design = orv::reports::engine::design;
    const design::ReadResult first = design::read(orv::fuzz::bytes(data, size));
    if (!first.root)
        return 0;
    const QByteArray written = design::write(*first.root);
    const design::ReadResult second = design::read(written);
    if (!second.root || design::write(*second.root) != written)
        __builtin_trap();
    return 0;
}
