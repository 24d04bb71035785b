// Amounts in words: any amount a report may hand over, including the ones refused.
#include "platform/Exceptions.h"
#include "reports/MontoEscrito.h"

#include <cmath>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < sizeof(double) + sizeof(qint64))
        return 0;
    double monto = 0;
    qint64 numero = 0;
    std::memcpy(&monto, data, sizeof monto);
    std::memcpy(&numero, data + sizeof monto, sizeof numero);
    orv::reports::MontoEscrito m;
    m.setTextos({QStringLiteral("PESO"), QStringLiteral("PESOS"), QStringLiteral("CENTAVOS"),
                 QStringLiteral("MCTE"), QStringLiteral("00")});
    try {
        const QString texto = m.convertir(monto);
        if (!std::isfinite(monto) && !texto.isEmpty())
            __builtin_trap(); // a non-number must be refused, not spelled
    } catch (const orv::Exception&) {
    }
    if (numero >= 0 && numero < 1000000000000000LL)
        (void)orv::reports::MontoEscrito::deletrear(numero);
    return 0;
}
