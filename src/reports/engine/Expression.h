#pragma once

#include "platform/Exceptions.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <vector>

namespace orv::reports::engine {

/// An expression that could not be read or evaluated. The message is Spanish and names the
/// expression's text.
using orv::Exception;
ORV_DECLARE_EXCEPTION(EExpressionError, Exception)

/// What an expression asks of the report while it is evaluated.
class ExpressionScope
{
public:
    virtual ~ExpressionScope() = default;
    /// `Dataset."FIELD"`: the field's value in the dataset's current row.
    virtual QVariant field(const QString& dataset, const QString& field) const = 0;
    /// A bare name: a system value (PAGE#, DATE, TIME, LINE#...), a variable, or whatever the
    /// report's value-request handler answers. Raises EExpressionError for an unknown name.
    virtual QVariant name(const QString& name) const = 0;
    /// A function call with its evaluated arguments.
    virtual QVariant call(const QString& function, const QVariantList& arguments) const = 0;
    /// The running value of an aggregate (see Expression::forEachAggregate); `key` names the
    /// aggregate. Raises EExpressionError where the scope keeps no aggregates.
    virtual QVariant aggregate(const void* key) const
    {
        (void)key;
        throw EExpressionError(
            QStringLiteral("Las funciones de agregado no están disponibles aquí."));
    }
};

struct AggregateCall;

/// An expression of the report language: numbers, 'strings', Dataset."FIELD" and <references>,
/// names, function calls, arithmetic (+ - * / div mod), comparisons (= <> < > <= >=) and
/// logic (and or xor not). Names and keywords are case-insensitive.
///
///     Expression e = Expression::parse(QStringLiteral("<LINE#> mod 2"));
///     bool odd = Expression::truth(e.evaluate(scope));
///
/// Reading never throws: a malformed expression is kept with its error, and evaluating it raises
/// that error.
class Expression final
{
public:
    Expression();
    ~Expression();
    Expression(const Expression&);
    Expression& operator=(const Expression&);
    Expression(Expression&&) noexcept;
    Expression& operator=(Expression&&) noexcept;

    static Expression parse(const QString& text);

    const QString& text() const { return m_text; }
    bool valid() const { return m_error.isEmpty(); }
    bool isEmpty() const;
    /// Why the text could not be read (empty when it could).
    const QString& error() const { return m_error; }

    QVariant evaluate(const ExpressionScope& scope) const;

    /// A value as a condition: a Boolean, a non-zero number, "True".
    static bool truth(const QVariant& value);

    /// Visits the aggregates of the expression (see AggregateCall), outermost first.
    void forEachAggregate(const std::function<void(const AggregateCall&)>& visit) const;
    /// A value as the text a memo prints.
    static QString toText(const QVariant& value);

    struct Node;

private:
    QString m_text;
    QString m_error;
    std::shared_ptr<const Node> m_root;
};

/// An aggregate in an expression: SUM, MIN, MAX or AVG of an expression, or COUNT, over the rows
/// of a data band, such as "SUM(<Ds."IMPORTE">, MasterData1)".
struct AggregateCall
{
    const void* key = nullptr; // what ExpressionScope::aggregate() is asked with
    QString function;          // upper case
    QString band;
    Expression argument; // empty for COUNT
};

/// A memo text split into its literal pieces and its [expressions].
struct TextTemplate
{
    struct Piece
    {
        QString literal; // when the piece is no expression
        bool isExpression = false;
        Expression expression; // the text between the brackets
        QString format;        // the "#..." tail of the brackets ("dd/mm/yyyy"), if any
    };
    std::vector<Piece> pieces;
    bool hasExpressions = false;

    /// Splits `text` at its brackets (nested brackets and quoted strings are respected). An
    /// unclosed bracket keeps the rest as literal text.
    static TextTemplate parse(const QString& text);
};

} // namespace orv::reports::engine
