#pragma once

// Shared set-up of the control tests: a local dataset of levels with a data source, and a few
// helpers to read colours out of painted widgets.

#include "data/ClientDataSet.h"
#include "data/DataSource.h"
#include "data/Field.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QSet>
#include <QString>

#include <gtest/gtest.h>

#include <memory>

namespace orv::controls::test {

using data::ClientDataSet;
using data::DataSource;
namespace transport = orv::transport;
using transport::FieldType;

/// COD_NIVE (integer), NOM_NIVE (text 128), COD_EMPR (small integer), EST_NIVE (text 1), with
/// `rows` records "Nivel 1" ... "Nivel n" (EST_NIVE "S" on odd rows, "N" on even ones).
inline std::unique_ptr<ClientDataSet> makeLevels(int rows, bool withCompany = false)
{
    auto ds = std::make_unique<ClientDataSet>();
    ds->setObjectName(QStringLiteral("CdsNiveles"));
    ds->addField(QStringLiteral("COD_NIVE"), FieldType::Integer);
    ds->addField(QStringLiteral("NOM_NIVE"), FieldType::String, 128);
    ds->addField(QStringLiteral("EST_NIVE"), FieldType::String, 1);
    if (withCompany)
        ds->addField(QStringLiteral("COD_EMPR"), FieldType::SmallInt);
    ds->createDataSet();
    for (int i = 1; i <= rows; ++i) {
        QVariantList values{i, QStringLiteral("Nivel %1").arg(i),
                            QString(i % 2 ? QStringLiteral("S") : QStringLiteral("N"))};
        if (withCompany)
            values.append(7);
        ds->appendRecord(values);
    }
    ds->mergeChangeLog(); // as if read from the server: nothing pending
    ds->first();
    return ds;
}

/// The colours of an image region, counted.
inline QSet<QRgb> colorsIn(const QImage& image, const QRect& r)
{
    QSet<QRgb> set;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            set.insert(image.pixel(x, y) | 0xFF000000u);
    return set;
}

inline QString hex(QRgb c)
{
    return QColor(c).name();
}

/// Lets queued events (deferred deletes, posted updates) run.
inline void pump()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

/// Captures what reaches the application's error handler while it lives.
class ErrorCatcher final
{
public:
    ErrorCatcher()
    {
        auto& app = platform::Application::instance();
        m_previous = app.errorHandler();
        app.setErrorHandler([this](const std::exception* e) {
            const auto* oe = dynamic_cast<const orv::Exception*>(e);
            messages.append(oe ? oe->message() : QString::fromUtf8(e ? e->what() : "?"));
        });
    }
    ~ErrorCatcher() { platform::Application::instance().setErrorHandler(m_previous); }
    QStringList messages;

private:
    platform::Application::ErrorHandler m_previous;
};

} // namespace orv::controls::test
