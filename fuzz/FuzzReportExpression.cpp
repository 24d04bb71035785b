// The report expression language: band filters, group conditions, highlights and the
// [expressions] of memo texts, all read from stored designs. Reading must never throw;
// evaluating may only raise the expression error. Each line of the input is read both as an
// expression and as a memo text.
#include "FuzzInput.h"
#include "reports/engine/Expression.h"

namespace {

using orv::reports::engine::AggregateCall;
using orv::reports::engine::EExpressionError;
using orv::reports::engine::Expression;
using orv::reports::engine::ExpressionScope;
using orv::reports::engine::TextTemplate;

// Answers a value of each kind, so that evaluation reaches every operator's branches.
class Scope final : public ExpressionScope
{
public:
    QVariant field(const QString& dataset, const QString& field) const override
    {
        switch ((dataset.size() + field.size()) % 4) {
        case 0:
            return QVariant();
        case 1:
            return 7;
        case 2:
            return 2.5;
        default:
            return field;
        }
    }
    QVariant name(const QString& name) const override
    {
        if (name.size() % 3 == 0)
            throw EExpressionError(QStringLiteral("Nombre desconocido"));
        return name.size() % 3 == 1 ? QVariant(qlonglong(name.size())) : QVariant(name);
    }
    QVariant call(const QString& function, const QVariantList& arguments) const override
    {
        (void)function;
        return arguments.isEmpty() ? QVariant(true) : arguments.first();
    }
    QVariant aggregate(const void*) const override { return 3; }
};

void evaluate(const Expression& e, const Scope& scope)
{
    try {
        (void)Expression::toText(e.evaluate(scope));
        (void)Expression::truth(e.evaluate(scope));
    } catch (const EExpressionError&) {
    }
    e.forEachAggregate([&](const AggregateCall& a) {
        try {
            (void)a.argument.evaluate(scope);
        } catch (const EExpressionError&) {
        }
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Scope scope;
    for (const QString& line : orv::fuzz::lines(data, size)) {
        evaluate(Expression::parse(line), scope);
        const TextTemplate memo = TextTemplate::parse(line);
        for (const TextTemplate::Piece& piece : memo.pieces)
            if (piece.isExpression)
                evaluate(piece.expression, scope);
    }
    return 0;
}
