// HallarVariyValor: the field and value pairs of an initial filter, taken one after another.
#include "FuzzInput.h"
#include "forms/TfrmFormaMaestro.h"
#include "platform/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString cadena = orv::fuzz::text(data, size);
    try {
        // Every call takes a pair off the text; it must end however the text is made.
        for (int i = 0; i < 10000 && !cadena.trimmed().isEmpty(); ++i) {
            const qsizetype before = cadena.size();
            bool esCadena = false;
            QString valor, campo;
            orv::forms::TfrmFormaMaestro::HallarVariyValor(cadena, esCadena, valor, campo);
            if (cadena.size() >= before)
                break;
        }
    } catch (const orv::Exception&) {
    }
    return 0;
}
