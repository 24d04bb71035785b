#pragma once

#include "support/ui/MessageAnswerer.h"

#include "platform/MessageService.h"

#include <QDialog>
#include <QPushButton>

namespace orv::testsupport {

/// Answers the next query-by-example dialog as a user who wants every record: clears the
/// criteria of an earlier run ("Limpiar"), accepts, and says yes to "Consulta Todos los
/// Registros ?". Call it before each click of the query button.
inline void answerQueryAll(MessageAnswerer& answers)
{
    answers.answerDialog(
        QStringLiteral("QQBE"),
        [](QDialog& d) {
            if (auto* limpiar = d.findChild<QPushButton*>(QStringLiteral("SpdBttnLimpiar")))
                limpiar->click();
            d.accept();
            return d.result();
        },
        1);
    answers.answer(QStringLiteral("Consulta Todos los Registros ?"), platform::IDYES, 1);
}

} // namespace orv::testsupport
