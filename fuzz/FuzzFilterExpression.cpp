// The dataset filter expression parser, and the evaluation of what it accepts.
#include "FuzzInput.h"
#include "data/FilterExpression.h"
#include "platform/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        const auto f = orv::data::FilterExpression::parse(orv::fuzz::text(data, size));
        const QVariant values[] = {QVariant(), QVariant(3), QVariant(QStringLiteral("Primero")),
                                   QVariant(2.5)};
        (void)f->evaluate([&](int i) { return values[size_t(i) % 4]; }, size % 2 == 0);
    } catch (const orv::Exception&) {
    }
    return 0;
}
